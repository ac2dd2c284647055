#pragma once
// The window's fixed texts that pass through message boxes, as GBK.

#include "text/gbk_literal.h"

namespace app::texts {

GBK_CONSTANT(missing_config, "错误代码001,因缺少配置文件！")
GBK_CONSTANT(error_title, "错误信息")
GBK_CONSTANT(exit_question, "     是否退出星河影舱")

// Refusals of the result menu's actions.
GBK_CONSTANT(link_has_control, "此链接含有非法字符，已忽略")
GBK_CONSTANT(not_a_download_link, "此链接不是下载链接，未交给下载工具")
GBK_CONSTANT(some_not_download_links_head, "有")
GBK_CONSTANT(some_not_download_links_tail, "个链接不是下载链接，未交给下载工具")

// What "复制链接" says in a tooltip: "已复制" N "个链接到剪贴板".
GBK_CONSTANT(copied_head, "已复制")
GBK_CONSTANT(copied_tail, "个链接到剪贴板")

}  // namespace app::texts
