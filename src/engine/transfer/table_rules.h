// Rules of the table transfer bound to table names and condition placeholders
// (all but the material family). Each is called at its step of the transfer and
// checks on its first line whether its table or placeholder applies.
#pragma once

#include <string>

#include "engine/transfer/transfer_internal.h"

namespace prb::transfer {

// Entry: "$VerzijaZ$" and "$VerzijaM$" in Where (and WhereDel) replaced by the
// version numbers of the start-up record.
void replaceVersionPlaceholders(TableCall& call);

// Where is one of the agent placeholders.
bool isAgentPlaceholder(const std::string& where);
// Entry: True when Where is an agent placeholder, and the call ends there: for
// the user tables, the template user's rights or settings are first copied to
// every agent user.
bool copyTemplateUserToAgents(TableCall& call);

// Entry, tblDefaulti: the settings sections the destination lacks, added first.
void addMissingSettingsSections(TableCall& call);

// Entry, tblTipStGrupe: the update counter of standard wall types raised.
void raiseWallTypeCounter(TableCall& call);

// Entry, CNC tables: "Ind" added to the key when both sides have it. False when
// only one side has it: the table is passed over.
bool addIndToCncKey(TableCall& call);

// After each row of tblCNCObrade: its parameter tables.
void transferMachiningParameters(TableCall& call, const db::Recordset& src);

// A new row of tblPartner gets the next partner number.
void assignPartnerNumber(TableCall& call, db::Recordset& dest);

// A new row of tblNapomene on a Jet destination gets the next note number.
void assignNoteNumber(TableCall& call, db::Recordset& dest);

}  // namespace prb::transfer
