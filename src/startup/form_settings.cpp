/*
 * Saves and loads a form's settings. SubSpremiPostavkeForme writes each scripted text box's text
 * and check box's value into an INI file that already exists in the program folder, with the
 * hourglass shown meanwhile. SubUcitajPostavkeForme lets the user choose a file and applies it as
 * an action file under the given run mode, restoring P.Podtip afterwards. Two scope guards undo
 * the pointer and the run mode even when a call throws.
 */
#include "startup/form_settings.h"

#include <string>
#include <utility>

#include "startup/actions.h"
#include "startup/ini.h"

namespace prb {

namespace {

// Restores a text when the scope ends, however it ends.
class RestoreText {
public:
    // The old text is moved out before the replacement goes in. The destructor moves it back even
    // when SubAkcijeIzDatoteke throws.
    RestoreText(std::string& target, std::string replacement) : target_(target), saved_(std::move(target)) {
        target_ = std::move(replacement);
    }
    ~RestoreText() { target_ = std::move(saved_); }
    RestoreText(const RestoreText&) = delete;
    RestoreText& operator=(const RestoreText&) = delete;

private:
    std::string& target_;
    std::string saved_;
};

// The hourglass while the INI file is written, the default pointer after it.
class BusyPointer {
public:
    // The form's mousePointer field and the host are set together so they agree. The destructor
    // resets both even when AddToINI throws.
    BusyPointer(Form& W, Host& host) : W_(W), host_(host) { set(MousePointer::Hourglass); }
    ~BusyPointer() { set(MousePointer::Default); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    void set(MousePointer p) {
        W_.mousePointer = static_cast<int>(p);
        host_.setMousePointer(p);
    }
    Form& W_;
    Host& host_;
};

}  // namespace

void SubSpremiPostavkeForme(Form& W, const std::filesystem::path& programDir, Host& host) {
    const std::string ini = (programDir / kFormSettingsIniName).string();
    // Without the file, nothing is written and no hourglass is shown, so entries are only ever
    // added to an existing file.
    if (!FileExists(ini)) return;
    BusyPointer busy(W, host);
    for (const Control& c : W.controls()) {
        if (!c.scripted) continue;
        // For example, form "Main" and control "txtA" give the key "Main :: txtA". Option buttons
        // are not saved.
        const std::string key = W.name() + " :: " + c.name;
        if (c.kind == ControlKind::TextBox)
            AddToINI(kAppTitle, key, c.text, ini, host);
        else if (c.kind == ControlKind::CheckBox)
            AddToINI(kAppTitle, key, std::to_string(c.value), ini, host);
    }
}

void SubUcitajPostavkeForme(Form& W, XArray& A, const std::vector<GridColumn>& G, StartupParams& P, Host& host,
                            const std::filesystem::path& programDir, const std::string& runMode) {
    FileDialogRequest request;
    request.title = "Učitaj postavke forme";
    request.initialDir = programDir;
    request.filter = std::string("Učitaj postavke forme") + " (*.txt;*.ini)|*.txt;*.ini";
    const std::string chosen = host.chooseOpenFile(request);
    if (chosen.empty()) return;
    if (!FileExists(chosen)) return;
    // Setting P.Podtip lets SubAkcijeIzDatoteke pass its run-mode check. The snapshots and
    // ActionFileEncoding it sets are not restored.
    RestoreText mode(P.Podtip, runMode);
    SubAkcijeIzDatoteke(W, A, G, P, host, chosen);
}

}  // namespace prb
