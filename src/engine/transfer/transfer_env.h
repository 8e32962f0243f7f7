// Everything a table transfer reads besides its two connections and its
// arguments: the live window settings, the logs, the progress counters, the
// per-run list of transferred tables and the start-up parameters.
#pragma once

#include <string>
#include <vector>

#include "engine/run/progress.h"
#include "engine/transfer/transferred_list.h"
#include "log/log_file.h"
#include "platform/form.h"
#include "platform/host.h"
#include "startup/startup_params.h"

namespace prb {

struct TransferEnv {
    Host& host;
    Form& form;  // frmPrebacivanje: txtKorisnik, txtPartner, txtFaktor, chkFile, chkMatKompBoj, chkMatVerZ
    Progress& progress;
    clsLogFile* errorLog = nullptr;  // open for every run
    clsLogFile* runLog = nullptr;    // open while chkFile is ticked
    TransferredList& PrebaceneTablice;
    const StartupParams& params;
    // Every row looked up and written on its own, as the reference the block
    // path is checked against (and a way round it should a database need one).
    bool rowByRow = false;
    // When set, each table the run names (and each its entry brings) adds a
    // line saying how it was written and why ("tblX: blocks (...)").
    std::vector<std::string>* paths = nullptr;
};

}  // namespace prb
