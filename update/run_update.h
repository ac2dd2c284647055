#pragma once
// The update window's work: the download with its progress, the countdown, the installation
// under the program's own name, the start of the new program (and the old one put back when
// the new one does not run); and the window's close question.

#include <mutex>
#include <stop_token>

#include "update/install.h"
#include "update/view.h"

namespace update {

// One update under way: its plan, and the switch the close question stops it with.
class UpdateRun {
  public:
    explicit UpdateRun(UpdatePlan plan) : plan_(std::move(plan)) {}
    UpdateRun(const UpdateRun&) = delete;
    UpdateRun& operator=(const UpdateRun&) = delete;

    const UpdatePlan& plan() const { return plan_; }

    // The close question's OK. Waits while the installation runs (it is never cut in half),
    // then the worker goes no further than its next checkpoint; the download's transfer ends
    // at once.
    void stop();
    // The token the download worker is started with: stopped by stop().
    std::stop_token stop_token() const { return stop_source_.get_token(); }
    // The worker, between steps: true while the run goes on; false once it was stopped, or once
    // the program stops its workers, and the worker then returns at once.
    bool checkpoint();
    // The worker, around the installation: keeps stop() waiting while the lock is held. A run
    // already stopped is not held: the lock returned owns nothing.
    std::unique_lock<std::mutex> hold();

  private:
    UpdatePlan plan_;
    std::mutex mutex_;
    bool stopped_ = false;
    std::stop_source stop_source_;
};

enum class UpdateOutcome {
    download_failed,  // the downloader told the user already
    wrong_digest,     // the download is not what the page's digest names
    not_executable,   // the download is no program for this machine
    not_placed,       // the folder would not take the backup or the new program
    restored,         // the new program did not run; the old one is back in place
    started,          // the new program runs under the program's own name
    cancelled,        // stopped by the close question or the program's end: nothing installed or told
};

// Downloads into a new temporary file with progress (no more than the plan's cap), checks
// through the open file that it has the page's digest and is a program for this machine,
// hides the size and the speed, counts down 3, 2, 1 a step apart, keeps the old program as a
// backup and renames that same file over it (a file swapped in under the temporary name is
// not installed), then starts it. When the new program does not start or ends within the
// plan's settle time, the backup is renamed back; otherwise the backup stays for the new
// version to remove once its window has shown. Whatever happens the program's file is always a
// whole program: the old one or the new one. Every outcome but `started`, `download_failed`
// and `cancelled` is told to the user here.
UpdateOutcome run_update_steps(UpdateView& view, UpdateRun& run);

// The download worker: run_update_steps, then the program ends with exit code 0, except when
// the old program was put back (the old program goes on) or the run was stopped (whoever
// stopped it ends the program): then it returns the outcome.
UpdateOutcome run_update(UpdateView& view, UpdateRun& run);

// A close request of the update window (its close button, Esc). Asks the close question; on
// OK stops the run, deletes the temporary file and ends the program with exit code 0. Returns
// on Cancel: the window stays and the update goes on.
void handle_update_window_close(UpdateView& view, UpdateRun& run);

// Ends the process at once with exit code 0; nothing is torn down under running threads.
[[noreturn]] void end_program();

}  // namespace update
