#include "update/run_update.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "core/threads.h"
#include "http/download.h"
#include "update/progress.h"
#include "update/texts.h"

namespace update {

namespace {

// The old program's permission bits, executable for whoever may read it: the new version
// takes its place as it stood.
mode_t program_mode(const std::string& program) {
    struct stat info {};
    const mode_t mode = ::stat(program.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0700;
    return mode | ((mode & 0444) >> 2) | S_IXUSR;
}

// The installation, held against the close question. Tells nobody: the caller does, once the
// hold is released, because a message box waits for the window's thread.
UpdateOutcome install(UpdateRun& run, DownloadFile& download) {
    const auto held = run.hold();
    if (!held.owns_lock()) return UpdateOutcome::cancelled;
    const UpdatePlan& plan = run.plan();
    const std::string backup = backup_file(plan);

    if (!keep_backup(plan.program, backup)) {
        ::unlink(download.path().c_str());
        return UpdateOutcome::not_placed;
    }
    if (!download.install_as(plan.program, program_mode(plan.program))) {
        // Whatever stands under the program's name now, the old program goes back. When
        // nothing was renamed, the backup is a second name of the program itself and the
        // rename leaves both names as they are.
        ::rename(backup.c_str(), plan.program.c_str());
        ::unlink(backup.c_str());
        ::unlink(download.path().c_str());
        return UpdateOutcome::not_placed;
    }
    if (plan.before_start) plan.before_start();
    // The backup stays: the new version removes it once its window has been shown, so one
    // that dies later in its start still leaves the old program to put back.
    if (start_and_watch(plan.program, plan.settle)) return UpdateOutcome::started;
    // The rename is atomic: the program's name never stands empty, not even now.
    if (::rename(backup.c_str(), plan.program.c_str()) != 0 && errno == ENOENT)
        return UpdateOutcome::started;  // it had shown its window and taken over already
    return UpdateOutcome::restored;
}

}  // namespace

void UpdateRun::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    stop_source_.request_stop();
}

bool UpdateRun::checkpoint() { return hold().owns_lock(); }

std::unique_lock<std::mutex> UpdateRun::hold() {
    std::unique_lock lock(mutex_);
    // The program's stop reaches the worker through its own token: a program on its way out
    // installs nothing more.
    if (stopped_ || core::current_stop_token().stop_requested()) lock.unlock();
    return lock;
}

UpdateOutcome run_update_steps(UpdateView& view, UpdateRun& run) {
    const UpdatePlan& plan = run.plan();
    DownloadFile download(temporary_file(plan));
    const auto forget_download = [&] {
        if (download.still_named()) ::unlink(download.path().c_str());
    };
    // A stopped run tells nothing: whoever stopped it ends the program or is ending it.
    const auto cancelled = [&] {
        forget_download();
        return UpdateOutcome::cancelled;
    };

    const auto progress = [&](std::int32_t total, std::int32_t done, std::int32_t elapsed,
                              std::int32_t this_run) {
        // A stopped run's transfer ends within a tenth of a second; it shows nothing more.
        if (run.checkpoint()) show_download_progress(view, total, done, elapsed, this_run);
    };
    // A fresh download into a file of its own: whatever an earlier update left goes first.
    if (http::http_download_to(
            plan.update_address, [&] { return download.create(); }, progress, plan.max_download) !=
        http::download_complete) {
        // A download the close question stopped ends here.
        if (!run.checkpoint()) return cancelled();
        forget_download();
        return UpdateOutcome::download_failed;
    }

    // A download without a length that broke off looks complete; the digest and the check
    // that the new program runs are what catch it. Both read the file through its descriptor,
    // so they see the very file that will be installed, whatever its name comes to hold.
    if (!run.checkpoint()) return cancelled();
    if (!digest_matches(file_sha256(download.descriptor()), plan.update_digest)) {
        forget_download();
        view.tell(texts::digest_mismatch());
        return UpdateOutcome::wrong_digest;
    }
    // An error page is not put where a program is expected to be.
    if (!is_platform_executable(download.descriptor())) {
        forget_download();
        view.tell(texts::not_installed());
        return UpdateOutcome::not_executable;
    }

    if (!run.checkpoint()) return cancelled();
    view.hide_size_and_speed();
    for (const text::Text& caption : {texts::countdown_3(), texts::countdown_2(), texts::countdown_1()}) {
        if (!run.checkpoint()) return cancelled();
        view.show_status(caption);
        std::this_thread::sleep_for(plan.countdown_step);
    }

    const UpdateOutcome outcome = install(run, download);
    if (outcome == UpdateOutcome::cancelled) return cancelled();
    if (outcome == UpdateOutcome::not_placed) view.tell(texts::not_installed());
    if (outcome == UpdateOutcome::restored) view.tell(texts::start_failed());
    return outcome;
}

UpdateOutcome run_update(UpdateView& view, UpdateRun& run) {
    const UpdateOutcome outcome = run_update_steps(view, run);
    if (outcome != UpdateOutcome::restored && outcome != UpdateOutcome::cancelled) end_program();
    return outcome;
}

void handle_update_window_close(UpdateView& view, UpdateRun& run) {
    if (!view.ask(texts::close_question(), texts::close_title())) return;
    // Once stop() returns the worker goes no further than its next piece, and an installation
    // under way has already ended the program. A piece still being written goes to the open
    // file, not under its name, so the name is gone for good.
    run.stop();
    ::unlink(temporary_file(run.plan()).c_str());
    end_program();
}

void end_program() { core::end_process(0); }

}  // namespace update
