// The libvirt client of the import. libvirt is loaded at run time, on the
// import path only.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errs.h"
#include "libvirt/defcompare.h"
#include "libvirt/libvirt_api.h"
#include "libvirt/lvbounds.h"
#include "lvtypes/net.h"
#include "term/log.h"

namespace skarnwell {

// The error of a failed libvirt call, copied out of libvirt's last error.
struct LvError {
  int Code = 0;
  int Domain = 0;
  std::string Message;  // cut at kShownServerText (textsafe.h)
  int Level = 0;        // carried, never shown

  // "virError(Code=%d, Domain=%d, Message='%s')"
  std::string text() const;
  Error toError() const { return Error{text()}; }
};

// A network that libvirt already has under the name of the one to import.
struct LvExistingNet {
  // Goes into the new definition: libvirt keeps a definition under an
  // existing name only when it carries that network's UUID.
  lvtypes::Uuid UUID{};
  bool running = false;
  bool persistent = false;
  bool autostart = false;
  // The definition libvirt keeps for the network (its inactive form), or
  // nothing when libvirt could not tell it, its persistence or its autostart:
  // the import then stores the definition again.
  std::optional<std::string> storedXML;
  // The definition the network runs with, read along with storedXML when it
  // runs: a definition stored while it ran takes effect only at a restart.
  std::optional<std::string> runningXML;
  NetworkHandle handle;  // stops it when it runs
};

// Copies the calling thread's last libvirt error and releases libvirt's copy.
// Called right after the failed call, on its thread, before any other
// libvirt call there.
LvError lastError(const LibvirtApi& api);

struct LvClientImpl;

// The import, in the order the run flow calls it: connect; (the run flow
// takes the import lock, lvlock.h, keyed by connectedUri) findNet with the
// network's name; render the definition with the UUID findNet gave, if any;
// then, as the comparison with the stored definition decides (lvplan.h),
// addNet with that document and what findNet found, bringUp, or nothing;
// close. Every step logs its failure and returns the error; only the run flow
// ends the run.
class LvClient {
 public:
  // api holds the libvirt calls the client makes (the loaded client library,
  // see loadLibvirt), or why they are not available; connect reports that.
  LvClient(std::string uri, Logger* log, Result<const LibvirtApi*> api);
  ~LvClient();
  LvClient(const LvClient&) = delete;
  LvClient& operator=(const LvClient&) = delete;

  std::string uri;
  Logger* log;
  // How long the open may take, and how long the daemon may stay silent
  // during any later call (lvopen.h).
  std::chrono::seconds timeout{kDefaultLvTimeout};

  Status connect();
  // The URI libvirt reports for the open connection: the same daemon gives
  // the same text however it was asked for (-l alone or qemu:///system).
  Result<std::string> connectedUri();
  // Looks the network up by name: none when libvirt has no network of that
  // name; else its state and the definitions libvirt keeps and runs for it.
  // Its lines belong to the import and are logged as addNet's.
  Result<std::optional<LvExistingNet>> findNet(const std::string& name);
  // Stores the rendered definition, checks that libvirt holds it as given,
  // stops the existing network when it runs, starts the stored one, marks it
  // for autostart and checks that libvirt holds all of that (lvimport.h).
  // From the first change on, SIGINT, SIGTERM and SIGHUP are held until the
  // client is gone: an import that fails or is interrupted gives the previous
  // network back, and its error says so.
  // With live, the network is not restarted: those portgroup changes go into
  // the running network, which is restarted only when they fail or do not
  // give the new definition.
  Status addNet(std::string_view networkDefinitionXML, std::optional<LvExistingNet> existing,
                const std::vector<PortGroupEdit>* live = nullptr);
  // Starts the network found when it does not run and marks it for autostart
  // when it is not; nothing is stored or stopped. As addNet, it checks the
  // outcome and gives the previous state back when it does not complete.
  Status bringUp(const LvExistingNet& existing, std::string_view networkDefinitionXML);
  Status close();

 private:
  std::unique_ptr<LvClientImpl> impl_;
};

}  // namespace skarnwell
