// Lays out the column set of a window's grid from comma lists, as the window
// load does for the table catalog grid DG.
#pragma once

#include <string>

#include "platform/form.h"

namespace prb {

// Colours of the grid's columns (blue-green-red).
inline constexpr unsigned kEditableColour = 0xFFFFFF;
inline constexpr unsigned kLockedColour = 0xC0FFFF;

// Every list holds one item per column, separated by ","; a list with fewer
// items than columnCount raises "Subscript out of range".
void SubPostaviGrid(Form& form, bool rebuild, int columnCount, const std::string& widths,
                    const std::string& alignments, const std::string& captions, const std::string& fieldNames,
                    const std::string& editableFields, bool lockedColouring);

// The columns named in the first list show check boxes. (The second and third
// lists switch options of the grid control that the model does not keep.)
void SubPostaviKvacice(Form& form, const std::string& first, const std::string& second, const std::string& third);

// The two set-up calls of the table catalog grid.
void setUpCatalogGrid(Form& form);

}  // namespace prb
