// The transfer window's controls by name. The names are the ones scripts
// ("CONTROL :: txtFaktor :: 1,05"), settings files, captions and the Qt window
// address, so they stay exactly as they are; code names them through these
// constants, so that a misspelt name stops the build.
#pragma once

namespace prb::controls {

inline constexpr const char* kWindow = "frmPrebacivanje";

// The two databases: label, text box, choice button.
inline constexpr const char* kSourceDatabaseLabel = "lblBazaIz";
inline constexpr const char* kSourceDatabase = "txtBazaIz";
inline constexpr const char* kSourceDatabaseButton = "cmdBazaIz";
inline constexpr const char* kDestinationDatabaseLabel = "lblBazaU";
inline constexpr const char* kDestinationDatabase = "txtBazaU";
inline constexpr const char* kDestinationDatabaseButton = "cmdBazaU";

// The supplier (partner) and user numbers written into added materials, with
// their lookup buttons.
inline constexpr const char* kPartnerLabel = "lblPartner";
inline constexpr const char* kPartner = "txtPartner";
inline constexpr const char* kPartnerButton = "cmdPartner";
inline constexpr const char* kUserLabel = "lblKorisnik";
inline constexpr const char* kUser = "txtKorisnik";
inline constexpr const char* kUserButton = "cmdKorisnik";

// The factor material prices are multiplied by.
inline constexpr const char* kPriceFactorLabel = "lblFaktor";
inline constexpr const char* kPriceFactor = "txtFaktor";

// Check boxes: write the run log; carry the materials of colour components;
// write the material version for agents.
inline constexpr const char* kWriteRunLog = "chkFile";
inline constexpr const char* kComponentMaterials = "chkMatKompBoj";
inline constexpr const char* kMaterialVersion = "chkMatVerZ";
// A dry run: the whole transfer, each table rolled back at its end.
inline constexpr const char* kDryRun = "chkProbniPrijenos";

// Buttons: load a settings file (accept in the settings modes), transfer
// (discard in the settings modes), exit, language.
inline constexpr const char* kLoadButton = "cmdUcitaj";
inline constexpr const char* kTransferButton = "cmdPrebaci";
inline constexpr const char* kExitButton = "cmdIzlaz";
inline constexpr const char* kLanguageButton = "cmdJezik";

// Progress bars: the catalog rows, and the rows of the current table.
inline constexpr const char* kOverallBar = "Flood";
inline constexpr const char* kTableBar = "Flood2";

// Panels: the boxes above, the catalog grid below.
inline constexpr const char* kBoxesPanel = "Container0";
inline constexpr const char* kCatalogPanel = "Container1";

}  // namespace prb::controls
