#include "search/all_engines.h"

#include "search/texts.h"

namespace search {

text::Text all_engines_status(int rows, int folded, const std::vector<SearchEngine>& failed) {
    text::Text status = texts::all_done_head() + text::to_text(rows) + texts::all_done_folded() +
                        text::to_text(folded) + texts::all_done_tail();
    if (failed.empty()) return status;
    status += texts::all_done_failed();
    for (std::size_t i = 0; i < failed.size(); ++i) {
        if (i > 0) status += texts::name_separator();
        status += short_name(failed[i]);
    }
    return status;
}

}  // namespace search
