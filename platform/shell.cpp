/*
 * Hands addresses to the desktop and reaches the clipboard. open_address first filters the address
 * through text::address_to_hand_over. It then uses an installed opener if there is one, sends http
 * and https to QDesktopServices on the GUI thread, and passes any other scheme to xdg-open exactly
 * as written.
 */
#include "platform/shell.h"

#include <mutex>
#include <optional>

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>

#include "platform/qt_text.h"
#include "platform/ui.h"
#include "text/links.h"

namespace platform {

namespace {

std::mutex& opener_mutex() {
    // Allocated once and never deleted, so calls made during program exit still find it.
    static auto* mutex = new std::mutex;
    return *mutex;
}
AddressOpener& installed_opener() {
    static auto* opener = new AddressOpener;
    return *opener;
}

}  // namespace

AddressOpener set_address_opener(AddressOpener opener) {
    std::lock_guard lock(opener_mutex());
    // The swap leaves the previous opener in `opener`, which is what gets returned.
    std::swap(installed_opener(), opener);
    return opener;
}

bool open_address(const text::Text& address) {
    const std::optional<text::Text> passing = text::address_to_hand_over(address);
    if (!passing) return false;
    // The opener is copied under the lock and called after the lock is released, so an opener that
    // calls set_address_opener does not deadlock.
    AddressOpener opener;
    {
        std::lock_guard lock(opener_mutex());
        opener = installed_opener();
    }
    if (opener) {
        opener(*passing);
        return true;
    }
    const QString value = to_qstring(*passing);
    const QUrl url(value, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (scheme == "http" || scheme == "https") {
        run_on_gui([&url] { QDesktopServices::openUrl(url); });
        return true;
    }
    // magnet:, ed2k:, thunder: ... go to their handler exactly as written: a URL parser would
    // re-encode the "|" of an ed2k link.
    QProcess::startDetached(QStringLiteral("xdg-open"), {value});
    return true;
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

}  // namespace platform
