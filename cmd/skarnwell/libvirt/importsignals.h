// SIGINT, SIGTERM and SIGHUP held while an import changes libvirt, so that an
// interruption never leaves a network half changed: the step under way ends,
// and the import either completes or gives the previous network back.
#pragma once

#include <csignal>

namespace skarnwell {

// While an instance lives, the three signals are caught and recorded instead
// of ending the process, in whichever thread they arrive; the dispositions
// they had come back when it ends. A signal caught meanwhile is not raised
// again: the import reports it itself. One instance at a time.
class ImportSignals {
 public:
  ImportSignals();
  ~ImportSignals();
  ImportSignals(const ImportSignals&) = delete;
  ImportSignals& operator=(const ImportSignals&) = delete;

  // The first signal caught since the instance was made, or 0.
  int caught() const;

 private:
  struct sigaction saved_[3];
};

// "SIGINT", "SIGTERM", "SIGHUP", or "a signal" for another.
const char* signalName(int sig);

}  // namespace skarnwell
