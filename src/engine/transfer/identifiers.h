// New numbers for rows the transfer adds, the host's counters, and the user
// check of a run. Each works on the connection it is given; errors travel to
// the caller.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/provider.h"

namespace prb {

// Next partner number: the highest IDPartner plus one, never below 10000.
std::int32_t FunNoviIDPartner(db::Connection& cn);
// Next note number: the highest sifra plus one, 1 for an empty table.
std::int32_t FunNovaSifraNapomene(db::Connection& cn);
// The agent counter SD_Counter plus one (0 when missing or not a number);
// the stored counter is only read.
std::int16_t FunSljedeciSDCounter(db::Connection& cn);
// Raises the update counter of standard wall types TS_Counter_Upd by one.
void SubPovecajTSCounter(db::Connection& cn);
// True when the user of that number exists in tblKorisnik. A text that is not
// a whole number names no user: False without a query.
bool FunPostojiKorisnik(db::Connection& cn, const std::string& userNumber);

}  // namespace prb
