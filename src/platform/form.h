// A toolkit-free model of a window: named controls in collection order and the
// grid's column set. The engine reads live settings from it, scripts write it,
// the Qt window binds widgets to it and the terminal fills it from options.
#pragma once

#include <functional>
#include <string>
#include <deque>
#include <vector>

namespace prb {

enum class ControlKind { TextBox, CheckBox, OptionButton, CommandButton, Label, Panel, ProgressBar, Other };

// "TextBox", "CheckBox", "OptionButton", "CommandButton", "Label", "Panel", "ProgressBar", "Other"
const char* controlKindName(ControlKind kind);

struct Control {
    std::string name;
    ControlKind kind = ControlKind::Other;
    std::string text;     // text box
    int value = 0;        // check box 0/1/2, option button 0/1 (False/True), progress bar percentage
    std::string caption;  // label, check box, button, option button
    bool enabled = true;
    bool visible = true;
    // False for a person's question of the moment (the dry run): never saved
    // (Ctrl+S, snapshots, settings files) nor set by a script line, so no
    // saved or scripted state can make an unattended run ask it.
    bool scripted = true;
    // Geometry in twips (layouts).
    int left = 0, top = 0, width = 0, height = 0;
};

enum class Alignment { Left = 0, Right = 1, Center = 2 };

struct GridColumn {
    std::string caption;
    std::string dataField;
    int width = 0;  // twips
    bool visible = true;
    Alignment alignment = Alignment::Left;
    bool locked = false;
    unsigned backColor = 0xFFFFFF;  // blue-green-red
    bool checkBox = false;
};

class Form {
public:
    explicit Form(std::string name = {}) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    std::string caption;
    int mousePointer = 0;
    int left = 0, top = 0, width = 0, height = 0;

    Control& add(std::string name, ControlKind kind);
    // First control of that exact name, or nullptr.
    Control* find(const std::string& name);
    const Control* find(const std::string& name) const;
    // Throws std::out_of_range naming the control when it is missing.
    Control& at(const std::string& name);
    const Control& at(const std::string& name) const;
    std::deque<Control>& controls() { return controls_; }
    const std::deque<Control>& controls() const { return controls_; }

    // Convenience readers of the live settings.
    const std::string& text(const std::string& name) const { return at(name).text; }
    void setText(const std::string& name, std::string text) { at(name).text = std::move(text); }
    int value(const std::string& name) const { return at(name).value; }
    void setValue(const std::string& name, int value) { at(name).value = value; }
    bool ticked(const std::string& name) const { return at(name).value == 1; }

    // Column set of the window's grid, and whether it shows column headers.
    std::vector<GridColumn> gridColumns;
    bool gridHeaders = true;
    int gridColumnIndex(const std::string& dataField) const;  // -1 when absent

private:
    std::string name_;
    std::deque<Control> controls_;  // deque: references stay valid as controls are added
};

}  // namespace prb
