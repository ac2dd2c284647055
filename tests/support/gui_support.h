#pragma once
// Helpers of the GUI tests: waiting on the event loop, and message boxes answered by the test.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

#include "app/controls.h"
#include "app/main_window.h"
#include "gui/controls.h"
#include "gui/qt_text.h"
#include "gui/shell.h"
#include "gui/ui.h"
#include "player/browser_pane.h"
#include "tests/support/headless.h"

namespace gui_test {

// Serves events until `done` holds or `timeout_ms` has passed; true when it held.
inline bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QTest::qWait(10);
    }
    return true;
}

// Serves the events already queued (queued calls, deferred hides) a few times over.
inline void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// What a label in `format` shows of `text`, as a person reads it: rich text reads as its
// document's text, with markup gone and an image as U+FFFC.
inline QString as_shown(const QString& text, Qt::TextFormat format = Qt::AutoText) {
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich) return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// The tooltip on the screen as a person reads it; empty when none shows.
inline QString shown_tooltip() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->inherits("QTipLabel") || !widget->isVisible()) continue;
        const auto* tip = static_cast<const QLabel*>(widget);
        return as_shown(tip->text(), tip->textFormat());
    }
    return {};
}

// Hovers `widget` at `at` (its own coordinates) and returns the tooltip that shows then.
inline QString tooltip_at(QWidget* widget, QPoint at) {
    // A hidden tip stays on the screen a moment; the one read must be the new one.
    QToolTip::hideText();
    wait_until([] { return shown_tooltip().isEmpty(); }, 2000);
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &help);
    return shown_tooltip();
}

// Answers every message box for as long as it lives, and remembers what was asked.
class AnsweredBoxes {
  public:
    explicit AnsweredBoxes(gui::MessageAnswer answer = gui::MessageAnswer::ok) : answer_(answer) {
        previous_ = gui::set_message_answerer([this](const gui::MessageRequest& request) {
            std::lock_guard lock(mutex_);
            asked_.push_back(request);
            return answer_;
        });
    }
    ~AnsweredBoxes() { gui::set_message_answerer(previous_); }

    std::vector<gui::MessageRequest> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    void answer_with(gui::MessageAnswer answer) {
        std::lock_guard lock(mutex_);
        answer_ = answer;
    }

  private:
    mutable std::mutex mutex_;
    gui::MessageAnswer answer_;
    std::vector<gui::MessageRequest> asked_;
    gui::MessageAnswerer previous_;
};

inline QString utf8(const text::Text& gbk) { return gui::to_qstring(gbk); }

// A fresh main window for each test, registered as the program's, with a recording desktop in
// place of the real one: `opened` holds every address handed over. Both go when the test ends.
// Hand-overs run on workers: read `opened` once gui::hand_overs_running() is 0, or through
// opened_so_far() while they may still run.
class WindowTest : public testing::Test {
  public:
    void SetUp() override {
        gui::set_address_opener([this](const text::Text& address) {
            std::lock_guard lock(opened_mutex_);
            opened.push_back(address);
            return true;
        });
        window = std::make_unique<app::MainWindow>();
        app::set_main_window(window.get());
    }
    void TearDown() override {
        // A hand-over still under way records into this test's `opened`.
        EXPECT_TRUE(wait_until([] { return gui::hand_overs_running() == 0; }, 20000));
        app::set_main_window(nullptr);
        gui::set_address_opener(nullptr);
    }

    std::vector<text::Text> opened_so_far() const {
        std::lock_guard lock(opened_mutex_);
        return opened;
    }

    template <class T>
    T* named(gui::Control<T> control) const {
        return gui::find(window.get(), control);
    }

    std::unique_ptr<app::MainWindow> window;
    std::vector<text::Text> opened;

  private:
    mutable std::mutex opened_mutex_;
};

// A desktop whose database answers slowly, for as long as it lives: an xdg-mime first on PATH
// that notes each question (its arguments, a line each) and takes three seconds over it. Its
// folder is made fresh (mkdtemp): nobody else's program stands in for it.
class SlowDesktop {
  public:
    SlowDesktop() {
        char folder[] = "/tmp/xinghe-slow-desktop-XXXXXX";
        if (mkdtemp(folder) == nullptr) return;
        folder_ = folder;
        const std::string script = folder_ + "/xdg-mime";
        std::ofstream(script) << "#!/bin/sh\necho \"$*\" >> '" << folder_ << "/asked'\nexec sleep 3\n";
        ::chmod(script.c_str(), 0755);
        setenv("PATH", (folder_ + ":" + path_).c_str(), 1);
    }
    ~SlowDesktop() {
        setenv("PATH", path_.c_str(), 1);
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    SlowDesktop(const SlowDesktop&) = delete;
    SlowDesktop& operator=(const SlowDesktop&) = delete;

    // The questions asked so far, oldest first.
    std::vector<std::string> questions() const {
        std::ifstream asked(folder_ + "/asked");
        std::vector<std::string> lines;
        for (std::string line; std::getline(asked, line);) lines.push_back(line);
        return lines;
    }

  private:
    std::string path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::string folder_;
};

// A browser pane of the window, as the pane it is.
inline player::BrowserPane* pane(const QObject* window, gui::Control<QWidget> control) {
    return qobject_cast<player::BrowserPane*>(gui::find(window, control));
}

// Calls `seen` once, when `widget` gets its first paint event (before it paints).
inline void on_first_paint(QWidget* widget, std::function<void()> seen) {
    class Probe : public QObject {
      public:
        Probe(QWidget* w, std::function<void()> f) : QObject(w), widget_(w), seen_(std::move(f)) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (watched == widget_ && event->type() == QEvent::Paint && seen_) {
                seen_();
                seen_ = nullptr;
            }
            return false;
        }

      private:
        QWidget* widget_;
        std::function<void()> seen_;
    };
    widget->installEventFilter(new Probe(widget, std::move(seen)));
}

}  // namespace gui_test
