/*
 * Runs the project's programs for tests in two ways. run_program hands a command to the shell with
 * its standard output and error sent to two files in the scratch directory, then reads both files
 * back with the exit code. DemoSiteProcess reserves a temporary file for the demo site's
 * certificate authority and forks the site with its standard output on a pipe. It then reads that
 * pipe until the site reports its TLS port, and only then points XINGHE_CA_FILE at the file. The
 * destructor reverses each of these steps only as far as the constructor got.
 */
#include "tests/support/programs.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace test_support {

namespace {

// Reads the whole file as bytes; a file that could not be opened gives an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

ProgramRun run_program(const std::string& command, const std::string& scratch_dir) {
    const std::string out = scratch_dir + "/stdout";
    const std::string err = scratch_dir + "/stderr";
    // The single quotes keep spaces in scratch_dir from splitting the redirection paths; `command`
    // itself reaches the shell as it is.
    const std::string line = command + " >'" + out + "' 2>'" + err + "'";
    const int status = std::system(line.c_str());
    ProgramRun run;
    // A program ended by a signal has no exit code and reports -1; a shell that cannot find the
    // command exits normally, usually with 127.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_file(out);
    run.err = read_file(err);
    return run;
}

DemoSiteProcess::DemoSiteProcess(const std::string& program,
                                 const std::vector<std::pair<std::string, std::string>>& environment) {
    authority_file_ = (std::filesystem::temp_directory_path() / "xinghe-demo-ca-XXXXXX").string();
    // mkstemp fills in the XXXXXX of the template in place and creates the file, which reserves a
    // unique name to pass to the site with --ca-file.
    const int placeholder = mkstemp(authority_file_.data());
    if (placeholder < 0) {
        authority_file_.clear();
        return;
    }
    close(placeholder);
    int out[2];
    if (pipe(out) != 0) return;
    child_ = fork();
    if (child_ == 0) {
        // setenv runs only in the child, so this process's own environment stays as it was.
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execl(program.c_str(), program.c_str(), "--ca-file", authority_file_.c_str(),
              static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit skips the parent's atexit handlers and stdio
        // buffers copied into the child.
        _exit(127);
    }
    // The child now holds the only write end, so fgets below sees end of file if the site exits
    // before printing its TLS port.
    close(out[1]);
    if (child_ < 0) {
        close(out[0]);
        return;
    }
    // The site names its plain port first and its TLS port last, once both listen. The pipe
    // stays open while the site runs, so a later line of its own never meets a closed pipe.
    FILE* lines = fdopen(out[0], "r");
    output_ = lines;
    char line[128];
    while (fgets(line, sizeof line, lines) != nullptr) {
        int port = 0;
        if (std::sscanf(line, "http 127.0.0.1:%d", &port) == 1) http_port_ = port;
        if (std::sscanf(line, "https 127.0.0.1:%d", &port) == 1) {
            https_port_ = port;
            break;
        }
    }
    // XINGHE_CA_FILE changes only after a successful start, and the destructor restores it under
    // the same https_port_ check.
    if (https_port_ == 0) return;
    if (const char* old = std::getenv("XINGHE_CA_FILE")) previous_authority_ = old;
    setenv("XINGHE_CA_FILE", authority_file_.c_str(), 1);
}

DemoSiteProcess::~DemoSiteProcess() {
    // child_ stays -1 when fork failed or was never reached.
    if (child_ > 0) {
        kill(child_, SIGTERM);
        waitpid(child_, nullptr, 0);
    }
    if (output_ != nullptr) fclose(output_);
    if (https_port_ != 0) {
        if (previous_authority_)
            setenv("XINGHE_CA_FILE", previous_authority_->c_str(), 1);
        else
            unsetenv("XINGHE_CA_FILE");
    }
    // The reserved file is removed even when the site never started.
    if (!authority_file_.empty()) unlink(authority_file_.c_str());
}

}  // namespace test_support
