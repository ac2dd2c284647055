/*
 * Opens addresses through an opener a test installs or through the desktop, tells the user when
 * nothing took a good address, counts the hand-overs running on workers, and moves text to and
 * from the clipboard. open_address first passes the address through text::address_to_hand_over. It
 * copies the installed opener under its mutex and calls the copy outside the lock. With no opener,
 * http and https go to QDesktopServices on the GUI thread; other schemes go to xdg-open, but only
 * after xdg-mime names a handler. Clipboard calls run on the GUI thread through run_on_gui, with
 * GBK converted by qt_text.
 */
#include "gui/shell.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <stop_token>

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>

#include "core/threads.h"
#include "gui/qt_text.h"
#include "gui/ui.h"
#include "text/gbk_literal.h"
#include "text/links.h"

namespace gui {

namespace {

// Heap-allocated and never deleted, so the mutex and the opener outlive static destruction.
std::mutex& opener_mutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
AddressOpener& installed_opener() {
    static auto* opener = new AddressOpener;
    return *opener;
}

}  // namespace

// After the swap the new opener is installed and `opener` holds the previous one, which is
// returned.
AddressOpener set_address_opener(AddressOpener opener) {
    std::lock_guard lock(opener_mutex());
    std::swap(installed_opener(), opener);
    return opener;
}

namespace {

bool is_web_address(const text::Text& address) {
    const QString scheme = QUrl(to_qstring(address), QUrl::TolerantMode).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The desktop's program for a download manager's scheme, as the freedesktop tools know it; none
// when the tools are missing or name no program. A slow desktop database may take seconds: the
// question is given up after 3, or as soon as the program stops its workers, so the way out
// does not wait for the desktop.
bool scheme_has_handler(const QString& scheme) {
    const std::stop_token stop = core::current_stop_token();
    // A worker already told to stop asks nothing and reports no handler.
    if (stop.stop_requested()) return false;
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/") + scheme});
    if (!query.waitForStarted(3000)) return false;
    // Polls in 50 ms steps so a stop is seen between them; about 60 steps reach the 3000 ms limit.
    for (int waited = 0; query.state() != QProcess::NotRunning; waited += 50) {
        if (waited >= 3000 || stop.stop_requested()) return false;
        query.waitForFinished(50);
    }
    // A handler exists only if xdg-mime exits normally with code 0 and prints a non-blank program
    // name.
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
}

bool desktop_opens(const text::Text& address) {
    const QString value = to_qstring(address);
    if (is_web_address(address)) {
        bool opened = false;
        // Capturing `opened` by reference holds because run_on_gui returns only after the work has
        // run.
        run_on_gui([&] { opened = QDesktopServices::openUrl(QUrl(value, QUrl::TolerantMode)); });
        return opened;
    }
    // magnet:, ed2k:, thunder: ... go to their handler exactly as written: a URL parser would
    // re-encode the "|" of an ed2k link.
    const QString scheme = value.left(value.indexOf(QLatin1Char(':'))).toLower();
    return scheme_has_handler(scheme) && QProcess::startDetached(QStringLiteral("xdg-open"), {value});
}

GBK_CONSTANT(no_program, "未找到可以打开此链接的程序，链接已复制到剪贴板")
GBK_CONSTANT(no_browser, "无法打开浏览器")

}  // namespace

HandOver open_address(const text::Text& address) {
    const std::optional<text::Text> passing = text::address_to_hand_over(address);
    if (!passing) return HandOver::refused;
    // The opener runs on a copy outside the lock, so a slow opener never holds up
    // set_address_opener.
    AddressOpener opener;
    {
        std::lock_guard lock(opener_mutex());
        opener = installed_opener();
    }
    const bool opened = opener ? opener(*passing) : desktop_opens(*passing);
    return opened ? HandOver::handed_over : HandOver::no_program;
}

HandOver open_address_or_tell(const text::Text& address) {
    const HandOver outcome = open_address(address);
    if (outcome == HandOver::no_program) {
        // no_program comes only after the address passed, so the user is shown its cleaned form.
        tell_not_opened({text::address_to_hand_over(address).value_or(address)});
    }
    return outcome;
}

namespace {
std::atomic<std::size_t> hand_overs{0};
}  // namespace

void hand_over_on_worker(std::function<void()> hand_over) {
    // Counted before the worker starts, so a queued hand-over already shows in hand_overs_running.
    ++hand_overs;
    core::start_worker([hand_over = std::move(hand_over)] {
        hand_over();
        --hand_overs;
    });
}

std::size_t hand_overs_running() { return hand_overs.load(); }

void tell_not_opened(const std::vector<text::Text>& addresses) {
    text::Text downloads;
    bool web = false;
    for (const text::Text& address : addresses) {
        if (is_web_address(address)) {
            web = true;
            continue;
        }
        // Separators go only between download links: three links get two line breaks.
        if (!downloads.empty()) downloads += "\n";
        downloads += address;
    }
    if (!downloads.empty()) {
        set_clipboard_text(downloads);
        message_box(no_program());
    }
    // One "cannot open browser" box, however many web addresses failed.
    if (web) message_box(no_browser());
}

void set_clipboard_text(const text::Text& text_gbk) {
    const QString value = to_qstring(text_gbk);
    run_on_gui([&value] {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(value);
    });
}

text::Text clipboard_text() {
    QString value;
    run_on_gui([&value] {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) value = clipboard->text();
    });
    return from_qstring(value);
}

}  // namespace gui
