#pragma once
// The one map of the main window's controls: a meaningful C++ name for each control that code
// reaches, over the design name the window gives it as its object name. The window, the player
// panes and the tests all reach controls through these, and nothing else spells a design name
// (the layout table, which makes the controls, writes them as the design does).
//
//     auto* box = gui::find(window, gui::controls::keyword_box);  // a QLineEdit*, or nullptr

#include <QString>
#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QTabWidget;
class QTreeView;

namespace gui {

// A control's design name, and the class it is reached as.
struct ControlName {
    const char* name;
    QString object_name() const { return QString::fromUtf8(name); }
};
template <class T>
struct Control : ControlName {};

// The control `control` among the children of `window`, or nullptr.
template <class T>
T* find(const QObject* window, Control<T> control) {
    return window != nullptr ? window->findChild<T*>(control.object_name()) : nullptr;
}

namespace controls {

// The strip: the five pages' picture buttons, the labels, and the pages themselves.
inline constexpr Control<QAbstractButton> nav_cloud_play{{"图形播放1"}};
inline constexpr Control<QAbstractButton> nav_search{{"图形搜索2"}};
inline constexpr Control<QAbstractButton> nav_live_tv{{"图形电视3"}};
inline constexpr Control<QAbstractButton> nav_hd_library{{"图形影库4"}};
inline constexpr Control<QAbstractButton> nav_account{{"图形vip5"}};
inline constexpr Control<QLabel> version_label{{"透明标签版本号"}};
inline constexpr Control<QLabel> minimize_label{{"透明标签最小化"}};
inline constexpr Control<QLabel> close_label{{"透明标签关闭"}};
inline constexpr Control<QLabel> title_label{{"透明标签标题"}};
inline constexpr Control<QLabel> forum_label{{"透明标签论坛"}};
inline constexpr Control<QTabWidget> pages{{"高级选择夹1"}};
// The picture buttons by the page they choose.
inline constexpr Control<QAbstractButton> page_buttons[] = {nav_cloud_play, nav_search, nav_live_tv,
                                                            nav_hd_library, nav_account};

// Page 0: cloud playback.
inline constexpr Control<QLineEdit> cloud_link_box{{"编辑框2"}};
inline constexpr Control<QAbstractButton> cloud_play_button{{"按钮2"}};
inline constexpr Control<QAbstractButton> cloud_close_button{{"按钮3"}};
inline constexpr Control<QWidget> cloud_frame{{"图片框1"}};
inline constexpr Control<QWidget> cloud_player{{"超文本浏览框2"}};  // a player::BrowserPane

// Page 1: search.
inline constexpr Control<QWidget> search_group{{"分组框1"}};
inline constexpr Control<QLineEdit> keyword_box{{"编辑框_种子关键字"}};
inline constexpr Control<QComboBox> engine_combo{{"组合框1"}};
inline constexpr Control<QCheckBox> all_engines_switch{{"选择框_全部引擎"}};
inline constexpr Control<QAbstractButton> search_button{{"种子搜索按钮"}};
inline constexpr Control<QAbstractButton> random_search_button{{"按钮_随机搜索"}};
inline constexpr Control<QTreeView> result_list{{"超级列表框1"}};
inline constexpr Control<QLabel> loading_text{{"标签5"}};
inline constexpr Control<QWidget> loading_picture{{"图片框7"}};
inline constexpr Control<QLabel> status_line{{"种子结果标签"}};
inline constexpr Control<QAbstractButton> load_more_button{{"种子搜索加载更多按钮"}};
inline constexpr Control<QLineEdit> filter_box{{"编辑框_筛选"}};
inline constexpr Control<QCheckBox> hide_marked_box{{"隐藏已处理框"}};
inline constexpr Control<QLabel> filter_count{{"筛选计数标签"}};
inline constexpr Control<QWidget> download_view{{"超文本浏览框_迅雷下载"}};  // a player::BrowserPane

// Page 2: live TV.
inline constexpr Control<QWidget> live_tv_view{{"电视直播浏览框"}};  // a player::BrowserPane
inline constexpr Control<QAbstractButton> live_tv_close_button{{"按钮1"}};

// Page 3: HD library.
inline constexpr Control<QLineEdit> hd_link_box{{"编辑框_高清影库"}};
inline constexpr Control<QAbstractButton> hd_play_button{{"高清影库播放按钮"}};
inline constexpr Control<QAbstractButton> hd_close_button{{"高清影库关闭按钮"}};
inline constexpr Control<QWidget> hd_view{{"高清影库浏览框"}};  // a player::BrowserPane

// Page 4: forum account.
inline constexpr Control<QLineEdit> account_box{{"编辑框3"}};
inline constexpr Control<QLineEdit> password_box{{"编辑框1"}};
inline constexpr Control<QLabel> register_label{{"透明标签4"}};
inline constexpr Control<QLabel> password_help_label{{"透明标签5"}};
inline constexpr Control<QAbstractButton> login_button{{"按钮_论坛登录"}};
inline constexpr Control<QWidget> account_panel{{"图片框2"}};
inline constexpr Control<QLabel> user_id_label{{"用户ID标签"}};
inline constexpr Control<QLabel> user_group_label{{"用户权限标签"}};
inline constexpr Control<QLabel> credit_label{{"用户金钱标签"}};
inline constexpr Control<QLineEdit> promotion_box{{"编辑框4"}};
inline constexpr Control<QAbstractButton> copy_promotion_button{{"按钮4"}};
inline constexpr Control<QLabel> promotion_note{{"标签4"}};
inline constexpr Control<QLabel> points_label{{"透明标签8"}};

// The two popup menus.
inline constexpr Control<QMenu> result_menu{{"菜单"}};
inline constexpr Control<QMenu> tray_menu{{"菜单设置"}};

// The update window.
inline constexpr Control<QProgressBar> update_progress{{"进度条1"}};
inline constexpr Control<QLabel> update_percentage{{"标签_已完成百分比"}};
inline constexpr Control<QLabel> update_size{{"标签_总大小"}};
inline constexpr Control<QLabel> update_speed{{"标签_下载速度"}};

}  // namespace controls

}  // namespace gui
