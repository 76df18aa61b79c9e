// What the fault tests share: the demo payroll made large, the tarvos command
// run with a file size limit, a small disk of its own, a damaged page.
#pragma once

#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

#include "payroll_fixture.h"

namespace payroll_test {

using Args = std::vector<std::string>;

// `tarvos liquidate payroll.db --period 2023-03 --payroll-type M MORE`.
Args liquidate_march(const Args& more = {});

// payroll.db in the folder: the demo payroll, its loans, balances and ledger
// rows copied so that it holds `copies` times as many loans (279 each).
void fill_demo_payroll_copies(PayrollFolder& folder, int copies);

// The raw wait status of `tarvos ARGS` run in the folder, standard error in
// the folder's .err; `in_child` runs in the child before the command starts.
int run_tarvos_raw(const PayrollFolder& folder, const Args& args, const std::function<void()>& in_child);
// Started without waiting; the process id.
int start_tarvos_raw(const PayrollFolder& folder, const Args& args, const std::function<void()>& in_child,
                     Command command = Command::shipped);
// `tarvos ARGS` run in the folder as the user nobody (uid and gid 65534,
// through setpriv), for whom the permissions of files and folders hold when
// the test runs as root.  A setpriv that cannot run gives status 127.
Outcome run_tarvos_as_nobody(const PayrollFolder& folder, const Args& args);

// Whether the test process has a mount namespace of its own (made on the
// first call), where its mounts vanish with it whatever happens to the test.
// It needs root.
bool own_mount_namespace();

// A tmpfs of its own mounted on a folder while the object lives, so that a
// test can fill it up.  Mounting needs root; `mounted()` says whether it was.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, std::size_t bytes, bool read_only = false);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  // Fills the disk with a file of its own until `left` bytes are free.
  void fill_leaving(std::size_t left);
  // Gives the disk room again (the files stay).
  void grow(std::size_t bytes);

 private:
  std::string folder_;
  bool mounted_ = false;
};

std::size_t file_size(const std::string& path);
// Overwrites page `page` (1 = the first) of a database file with bytes that
// are not a page (the file header of page 1 is kept).
void damage_page(const std::string& path, int page, unsigned seed);

}  // namespace payroll_test
