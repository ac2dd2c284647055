/*
 * Builds the forum login and the account panel on top of the request engine, read_page and an
 * AccountView. forum_login posts the form made by login_form_body, then sorts the reply by marker
 * text. On a success it calls load_account_panel, which reads two pages and writes their cut-out
 * values into the view. The remaining functions each pass one forum address, message or box text
 * straight to the view.
 */
#include "account/forum.h"

#include "account/texts.h"
#include "config/addresses.h"
#include "http/request.h"
#include "text/charset.h"
#include "text/extract.h"

namespace account {

namespace {

using text::Text;

// Plain concatenation with no separator added, so each path must bring its own leading "/".
Text forum_address(const char* path) { return Text(addresses::forum_base) + path; }

// find_text gives -1 when the marker is absent, so a marker at position 0 still counts as found.
bool holds(const Text& reply, const Text& marker) { return text::find_text(reply, marker) != -1; }

}  // namespace

Text login_form_body(std::string_view account, std::string_view password) {
    constexpr bool keep_unreserved = true;
    constexpr bool via_utf8 = false;  // the forum reads the form as GBK
    return "fastloginfield=username&username=" + text::url_encode(account, keep_unreserved, via_utf8) +
           "&password=" + text::url_encode(password, keep_unreserved, via_utf8) +
           "&quickforward=yes&handlekey=ls";
}

bool forum_login(AccountView& view) {
    const Text account = text::trim_both_ends(view.account());
    const Text password = text::trim_both_ends(view.password());

    http::RequestOptions options;
    options.url = forum_address(login_path);
    // The same options object is read again after the request, when its failed flag is checked.
    options.method = 1;
    options.post_text = login_form_body(account, password);
    const Text reply = text::to_text(http::web_request_bytes(options));

    // The success marker is tested first, so a reply that holds both markers counts as a success.
    if (holds(reply, texts::login_success_marker())) {
        load_account_panel(view);
        view.show_message(texts::login_succeeded());
        view.show_panel();
        return true;
    }
    if (holds(reply, texts::login_failure_marker())) {
        view.show_message(texts::login_failed());
    } else if (options.failed) {
        // Saying nothing here would leave the user pressing "登录" at a dead network.
        view.show_message(texts::forum_unreachable());
    }
    return false;
}

void load_account_panel(AccountView& view) {
    // Both pages first: the panel is written in one go, never half from an old login.
    const Text promotion = text::to_text(read_page(forum_address(promotion_path)));
    const Text credit = text::to_text(read_page(forum_address(credit_path)));

    view.set_user_group(text::extract_between(promotion, texts::user_group_start(), texts::user_group_end()));
    // The start marker swallows the link's "http://", so it is put back.
    view.set_promotion_link("http://" + text::extract_between(promotion, texts::promotion_link_start(),
                                                              texts::promotion_link_end()));
    view.set_credit(text::extract_between(credit, texts::credit_start(), texts::credit_end()));
    // Reads the box again instead of reusing the trimmed copy made in forum_login.
    view.set_user_id(view.account());
}

void open_registration(AccountView& view) { view.open_in_browser(forum_address(registration_path)); }

void show_password_help(AccountView& view) {
    // The support text and the number are joined with no separator, so any spacing must come from
    // the text itself.
    view.show_message(texts::contact_support() + addresses::support_qq);
}

void open_points_page(AccountView& view) { view.open_in_browser(forum_address(points_path)); }

// Copies whatever the box holds at the moment of the press, including any edit the user made after
// the panel was filled.
void copy_promotion_link(AccountView& view) { view.put_on_clipboard(view.promotion_link()); }

}  // namespace account
