// The program's home: the folder of its logs, of the host's Dovazez.ini, of
// the settings files Prebacivanje_Init.txt / Prebacivanje_Save.txt and of the
// default databases in Data/. The same choice for the window and the terminal.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace prb {

// The environment variable naming the home when no --home option is given.
inline constexpr const char* kHomeEnvVar = "PRB_HOME";
// The home's folder name inside the user's data folder.
inline constexpr const char* kUserHomeFolder = "prebacivanje";

// What the choice looks at, so that it can be decided without touching the system.
struct HomeInputs {
    std::string option;             // --home; empty when not given
    std::string envHome;            // PRB_HOME; empty when unset
    std::filesystem::path programDir;
    bool programDirWritable = true;
    bool installed = false;         // the settings beside the program are the installation's link
    std::string xdgDataHome;        // XDG_DATA_HOME; empty when unset
    std::string userHome;           // HOME; empty when unset
};

struct HomeChoice {
    std::filesystem::path home;
    bool userDataFolder = false;  // the user's data folder: created on first use
};

// The option wins over PRB_HOME; without either, the program folder, unless
// the program is installed (never written into, also by the administrator, so
// that nothing is left under /usr) or the folder cannot be written: then $XDG_DATA_HOME/prebacivanje,
// or ~/.local/share/prebacivanje (a relative XDG_DATA_HOME is ignored).
// Nullopt when the user's data folder is needed but no HOME is known.
std::optional<HomeChoice> chooseProgramHome(const HomeInputs& in);

// Installed: the settings file beside the program is a link (the installation
// links it to /etc/prebacivanje); in a build folder it is the file itself.
bool installedProgram(const std::filesystem::path& programDir);

// The folder of the running program (its settings file is beside it).
std::filesystem::path runningProgramFolder();

// True when the folder's permissions let this user write into it. The
// permission bits count even for the administrator, so a folder installed
// read-only is treated as read-only by everyone.
bool folderWritable(const std::filesystem::path& dir);

// The value of --home DIR or --home=DIR among the arguments; empty when not given.
std::string homeOptionOf(const std::vector<std::string>& args);

// The choice for this process: the environment read, the user's data folder
// and its Data/ subfolder created when chosen. Throws std::runtime_error with
// a reason when the home is no folder or cannot be made.
std::filesystem::path resolveProgramHome(const std::string& option, const std::filesystem::path& programDir);

}  // namespace prb
