#pragma once

// The work of other parts of the application that writes to disks (the eject refusal reads it).
struct DiskActivity {
  bool projectSync = false;        // a project sync runs
  bool projectCopy = false;        // a project copy to its backup disk runs
  bool archiveJob = false;         // a project archive job exists and is not finished
  bool continuousArchive = false;  // the continuous archive runs
  bool deferredBackups = false;    // the deferred second copies of cards run
  bool studioBusy = false;         // a copy between editing stations runs
  bool mirrorBusy = false;         // the event's mirror copy runs
  bool archiveBusy = false;        // the event's archive copy runs
};
