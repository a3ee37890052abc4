// The table of single faults: a run whose one system call fails (ENOSPC,
// EIO or EDQUOT, put in by strace at that exact call) while it commits its
// set, or while it recovers the set of a run killed half-way through its
// commit, for a set of exchanged bulletins, one rewritten in place and a mix.
// Whatever the fault did to that run, the next run without a fault ends
// with status 0, the whole new set and nothing of ours left behind: no one
// fault may fail every later run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/boards.h"

namespace run_harness {
namespace {

// The calls by which a run changes or makes durable what it keeps on disk,
// and reads back what it put aside.
const char TRACED[] =
    "openat,read,pread64,write,pwrite64,fsync,fdatasync,ftruncate,renameat2,renameat,linkat,"
    "unlinkat,fchmod,fchown,fsetxattr";
const char* const ERRORS[] = {"ENOSPC", "EIO", "EDQUOT"};
constexpr const char* RECORD = ".KELDARAN.CFG.keldaran-journal";

// One traced call: its name, which call of that name it was (from 1, as
// strace's when= counts), and its line.
struct Call {
  std::string name;
  int ordinal = 0;
  std::string line;
};

enum class Set { EXCHANGED, IN_PLACE, MIXED };

// A board whose set is of |set|'s kind: bulletins with a second name are
// rewritten in place.
void write_board(const Board& board, Set set) {
  board.write();
  if (set == Set::IN_PLACE || set == Set::MIXED) {
    ASSERT_EQ(link(board.dir.at("DONORS.ASC").c_str(), board.dir.at("LINK.ASC").c_str()), 0);
  }
  if (set == Set::IN_PLACE) {
    ASSERT_EQ(link(board.dir.at("DONORS.ANS").c_str(), board.dir.at("LINK.ANS").c_str()), 0);
    ASSERT_EQ(link(board.dir.at("DONORS.RIP").c_str(), board.dir.at("LINK.RIP").c_str()), 0);
  }
}

// The calls of a run of |board| with |options|, in order, as strace saw them.
std::vector<Call> trace_calls(const Board& board, RunOptions options) {
  std::string log = board.dir.at("../trace.log");
  options.wrapper = {
      "strace", "-f", "-qq", "-s", "64", "-o", log, "-e", std::string("trace=") + TRACED};
  RunResult result = run_program(board.dir, options);
  EXPECT_TRUE(result.exited) << result.describe();
  std::ifstream in(log);
  std::vector<Call> calls;
  std::map<std::string, int> counts;
  for (std::string line; std::getline(in, line);) {
    // "PID  name(...": strace -f writes the process id first.
    size_t start = line.find_first_not_of("0123456789 ");
    size_t paren = line.find('(');
    if (start == std::string::npos || paren == std::string::npos || paren < start) continue;
    Call call;
    call.name = line.substr(start, paren - start);
    if (call.name.empty() ||
        call.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) {
      continue;
    }
    call.ordinal = ++counts[call.name];
    call.line = line;
    calls.push_back(call);
  }
  unlink(log.c_str());
  return calls;
}

// True for a call of the run's own work: not the loader's, nor one on the
// system's own files.
bool is_runs_own(const Call& call) {
  for (const char* system : {"/lib", "/usr/", "/etc/", "/proc/", "/dev/", "/sys/"}) {
    if (call.line.find(std::string("\"") + system) != std::string::npos) return false;
  }
  return true;
}

// Stops a run as a kill would, at its second commit step (an exchange, or
// the write of a bulletin rewritten in place), after its record is written.
bool stop_half_way(const Board& board, Set set, const std::vector<Call>& calls) {
  bool recorded = false;
  int steps = 0;
  for (const Call& call : calls) {
    if (!recorded) {
      recorded = call.name == "pwrite64" && call.line.find("state open") != std::string::npos;
      continue;
    }
    bool step = call.name == "renameat2" ||
                (call.name == "pwrite64" && call.line.find("keldaran commit") == std::string::npos);
    if (step && ++steps == 2) {
      RunOptions kill = board.options;
      kill.wrapper = {"strace",
                      "-f",
                      "-qq",
                      "-o",
                      "/dev/null",
                      "-e",
                      "inject=" + call.name + ":signal=KILL:when=" + std::to_string(call.ordinal)};
      RunResult result = run_program(board.dir, kill);
      EXPECT_FALSE(exited_with(result, 0)) << result.describe();
      EXPECT_TRUE(board.dir.exists(RECORD)) << "the run was not stopped in its commit";
      return board.dir.exists(RECORD);
    }
  }
  ADD_FAILURE() << "no second commit step in the run's calls (set " << static_cast<int>(set) << ")";
  return false;
}

// After whatever the fault left, a run with no fault replaces the set.
void expect_next_run_whole(const Board& board, const std::string& fault) {
  SCOPED_TRACE(fault);
  RunResult result = board.run();
  EXPECT_TRUE(exited_with(result, 0)) << result.describe() << result.errors;
  board.expect_all_new();
  board.expect_no_temporaries();
}

// Runs |row| for each call of |calls| and each error, a few at a time.
void for_each_fault(const std::vector<Call>& calls,
                    const std::function<void(const Call&, const char*)>& row) {
  std::vector<std::pair<const Call*, const char*>> faults;
  for (const Call& call : calls) {
    if (!is_runs_own(call)) continue;
    for (const char* error : ERRORS) faults.emplace_back(&call, error);
  }
  // Enough to reach past the start-up into the commit and its undo.
  EXPECT_GT(faults.size(), 60u * 3);
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; i++) {
    workers.emplace_back([&] {
      for (size_t at; (at = next++) < faults.size();) row(*faults[at].first, faults[at].second);
    });
  }
  for (std::thread& worker : workers) worker.join();
}

std::string inject(const Call& call, const char* error) {
  return call.name + ":error=" + error + ":when=" + std::to_string(call.ordinal);
}

class FaultTableTest : public testing::TestWithParam<Set> {};

// The address sanitizer's runtime makes system calls of its own (reading
// its pipes, mapping its shadow) that a fault put in at a call's number may
// hit instead, and hang it: the table is for the program's own calls.
#define REQUIRE_PLAIN_BUILD()                                                                \
  REQUIRE(!KELDARAN_ADDRESS_SANITIZED, "the sanitizer's runtime shares the calls' numbers"); \
  REQUIRE(can_strace(), "needs strace")

TEST_P(FaultTableTest, OneFaultInTheCommitNeverFailsTheNextRun) {
  REQUIRE_PLAIN_BUILD();
  Set set = GetParam();
  std::vector<Call> calls;
  {
    Board board;
    write_board(board, set);
    calls = trace_calls(board, board.options);
  }
  ASSERT_GT(calls.size(), 20u);
  for_each_fault(calls, [&](const Call& call, const char* error) {
    std::string fault = inject(call, error) + " (" + call.line + ")";
    Board board;
    write_board(board, set);
    RunOptions failing = board.options;
    run_under_strace(&failing, inject(call, error));
    RunResult result = run_program(board.dir, failing);
    EXPECT_FALSE(result.timed_out) << fault;
    // The set is whole, old or new (a run may fail after its commit, on a
    // line it cannot write), unless the failure line says which are new.
    bool all_old = board.is_old(0) && board.is_old(1) && board.is_old(2);
    bool all_new = board.is_new(0) && board.is_new(1) && board.is_new(2);
    bool told_mixed = result.errors.find("could not all be put back") != std::string::npos;
    EXPECT_TRUE(all_old || all_new || told_mixed) << fault << ": " << result.errors;
    expect_next_run_whole(board, fault);
  });
}

TEST_P(FaultTableTest, OneFaultInTheRecoveryNeverFailsTheNextRun) {
  REQUIRE_PLAIN_BUILD();
  Set set = GetParam();
  std::vector<Call> commit_calls, calls;
  {
    Board board;
    write_board(board, set);
    commit_calls = trace_calls(board, board.options);
    // The calls of a recovery (and of the run that follows it).
    Board stopped;
    write_board(stopped, set);
    ASSERT_TRUE(stop_half_way(stopped, set, commit_calls));
    calls = trace_calls(stopped, stopped.options);
  }
  for_each_fault(calls, [&](const Call& call, const char* error) {
    std::string fault = inject(call, error) + " (" + call.line + ")";
    Board board;
    write_board(board, set);
    if (!stop_half_way(board, set, commit_calls)) return;
    RunOptions failing = board.options;
    run_under_strace(&failing, inject(call, error));
    RunResult result = run_program(board.dir, failing);
    EXPECT_FALSE(result.timed_out) << fault;
    expect_next_run_whole(board, fault);
  });
}

INSTANTIATE_TEST_SUITE_P(Sets, FaultTableTest,
                         testing::Values(Set::EXCHANGED, Set::IN_PLACE, Set::MIXED),
                         [](const testing::TestParamInfo<Set>& info) {
                           return info.param == Set::EXCHANGED  ? std::string("Exchanged")
                                  : info.param == Set::IN_PLACE ? std::string("InPlace")
                                                                : std::string("Mixed");
                         });

}  // namespace
}  // namespace run_harness
