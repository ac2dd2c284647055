#pragma once
// What the window remembers between runs (store/store.h): the keywords searched and the
// addresses played in the two panes, offered again in their boxes; the engine, the all-engine box,
// the list's sort and the box hiding rows already acted on as the user left them; and which
// resources the user played, copied or handed over, which the result list marks.
//
// The database is opened on a worker of its own once the window exists, so the first paint never
// waits for the disk; its contents come back to the GUI thread in one queued call. Every write is
// queued to the same worker: the GUI thread only hands it over. A data folder that cannot be
// written leaves the window as it was without memory, and the status line says so once.

#include <string>
#include <vector>

class QLineEdit;
class QObject;

namespace app {

class MainWindow;
enum class Deed;

// Connects the window's memory; call once, after the search page and the panes are connected.
void connect_memory(MainWindow* window);

// Whether what was remembered has reached the window's controls (or the store proved unusable).
bool memory_loaded(const MainWindow* window);

// The user did `deed` with the resources `keys` (search::resource_key's; empty ones are none)
// now: the list marks their rows at once, and the file keeps it. `rows`, when given, are the list's
// rows (shown now) acted on, beside `keys`.
void remember_deed(MainWindow* window, std::vector<std::string> keys, Deed deed,
                   const std::vector<int>& rows = {});

// Waits until every write handed over so far is in the file, at most `timeout_ms`: the process
// ends right after its window, and a test starts the next window on the same file.
void flush_memory(const MainWindow* window, int timeout_ms = 2000);

}  // namespace app
