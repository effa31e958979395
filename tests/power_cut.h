// Power cuts, simulated. The file steps of a piece of work are logged; a
// model of the disk follows them and knows what is durable: the data of a
// file as of its last fsync, the folder's entries as of the folder's last
// fsync. At a power cut after any step, each subset of the steps not yet
// durable (applied in their order) may have reached the disk: a write in
// 512-byte sectors, a file grown before its data came (zeros), an entry
// made or removed. Each such disk is laid out in a fresh folder, the pair
// is settled as the next access does, and it must be whole.
#pragma once

#include <gtest/gtest.h>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "commit_pair.h"
#include "platform/folder.h"

namespace tq::test {

struct Logged {
  Step kind;
  std::string name;
  std::int64_t at;
  std::string bytes;
};

namespace power_detail {
inline std::vector<Logged> g_log;
inline int log_step(const FileStep& s) {
  g_log.push_back({s.kind, std::string(s.name), s.at, std::string(s.bytes)});
  return 0;
}
}  // namespace power_detail

// The file steps of `work`, in order.
inline std::vector<Logged> log_steps(const std::function<void()>& work) {
  power_detail::g_log.clear();
  set_file_step_hook(power_detail::log_step);
  work();
  set_file_step_hook(nullptr);
  return std::move(power_detail::g_log);
}

// A folder's regular files by name.
using Files = std::map<std::string, std::string>;

inline Files files_in(const std::filesystem::path& dir) {
  Files out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) out[e.path().filename().string()] = read_bytes(e.path());
  return out;
}

class Disk {
 public:
  explicit Disk(const Files& files) {
    for (const auto& [name, bytes] : files) {
      entries_[name] = static_cast<int>(data_.size());
      data_.push_back(bytes);
    }
    synced_entries_ = entries_;
    synced_data_ = data_;
  }

  void apply(const Logged& s) {
    auto found = entries_.find(s.name);
    const int inode = found == entries_.end() ? -1 : found->second;
    switch (s.kind) {
      case Step::Create:
        if (inode >= 0) break;
        entries_[s.name] = static_cast<int>(data_.size());
        data_.emplace_back();
        synced_data_.emplace_back();
        add({Op::Make, s.name, static_cast<int>(data_.size()) - 1});
        break;
      case Step::Remove:
        if (inode < 0) break;
        entries_.erase(found);
        add({Op::Unlink, s.name, inode});
        break;
      case Step::Write: {
        ASSERT_GE(inode, 0) << "a write to " << s.name << ", which is not there";
        const auto end = static_cast<std::size_t>(s.at) + s.bytes.size();
        if (end > data_[static_cast<std::size_t>(inode)].size()) add({Op::Grow, "", inode, end});
        for (std::size_t done = 0; done < s.bytes.size();) {
          const std::size_t at = static_cast<std::size_t>(s.at) + done;
          const std::size_t n = std::min(s.bytes.size() - done, 512 - at % 512);
          add({Op::Sector, "", inode, at, s.bytes.substr(done, n)});
          done += n;
        }
        break;
      }
      case Step::Truncate:
        ASSERT_GE(inode, 0);
        add({Op::Cut, "", inode, static_cast<std::size_t>(s.at)});
        break;
      case Step::SyncFile:
        ASSERT_GE(inode, 0);
        synced_data_[static_cast<std::size_t>(inode)] = data_[static_cast<std::size_t>(inode)];
        std::erase_if(pending_, [&](const Op& op) { return op.inode == inode && op.name.empty(); });
        break;
      case Step::SyncFolder:
        synced_entries_ = entries_;
        std::erase_if(pending_, [](const Op& op) { return !op.name.empty(); });
        break;
      default: break;  // opening, locking and reading change nothing
    }
  }

  std::size_t pending() const { return pending_.size(); }
  // The files as the programs see them, before any power cut.
  Files current() const {
    Files out;
    for (const auto& [name, inode] : entries_) out[name] = data_[static_cast<std::size_t>(inode)];
    return out;
  }

  // The files after a power cut that kept the pending steps of `keep`.
  Files after_cut(std::uint64_t keep) const {
    std::map<std::string, int> entries = synced_entries_;
    std::vector<std::string> data = synced_data_;
    for (std::size_t i = 0; i < pending_.size(); ++i)
      if (keep >> i & 1) run(pending_[i], entries, data);
    Files out;
    for (const auto& [name, inode] : entries) out[name] = data[static_cast<std::size_t>(inode)];
    return out;
  }

 private:
  struct Op {
    enum Kind { Make, Unlink, Grow, Sector, Cut } kind;
    std::string name;  // for an entry made or removed; "" for a change of data
    int inode = -1;
    std::size_t at = 0;  // Grow, Cut: the length; Sector: the offset
    std::string bytes = {};
  };

  void add(const Op& op) {
    pending_.push_back(op);
    run(op, entries_, data_);
  }

  static void run(const Op& op, std::map<std::string, int>& entries, std::vector<std::string>& data) {
    std::string& d = data[static_cast<std::size_t>(op.inode)];
    switch (op.kind) {
      case Op::Make: entries[op.name] = op.inode; break;
      case Op::Unlink: entries.erase(op.name); break;
      case Op::Grow: d.resize(std::max(d.size(), op.at), '\0'); break;
      case Op::Cut: d.resize(op.at, '\0'); break;
      case Op::Sector:  // what lies past the file's end is not seen
        if (op.at < d.size()) d.replace(op.at, std::min(op.bytes.size(), d.size() - op.at), op.bytes, 0, d.size() - op.at);
        break;
    }
  }

  std::map<std::string, int> entries_, synced_entries_;
  std::vector<std::string> data_, synced_data_;
  std::vector<Op> pending_;
};

// Where a batch of the log stands: how many commits were reported done,
// and whether the one under way is decided (its journal and the folder
// entry durable).
struct CommitProgress {
  int done = 0;
  bool decided = false;
  bool journal_synced = false, journal_removed = false;
  void follow(const Logged& s) {
    const bool journal = s.name.ends_with(".journal");
    if (s.kind == Step::SyncFile && journal) journal_synced = true;
    if (s.kind == Step::Remove && journal) journal_removed = true;
    if (s.kind != Step::SyncFolder) return;
    if (journal_synced) decided = true;
    if (journal_removed) {
      ++done;
      decided = false;
    }
    journal_synced = journal_removed = false;
  }
};

// How many disks a check built: every subset of the pending steps (or a
// sample) at every step, and how many of them differed, each laid out and
// settled.
struct CutCount {
  long long disks = 0, distinct = 0;
  CutCount& operator+=(const CutCount& o) {
    disks += o.disks;
    distinct += o.distinct;
    return *this;
  }
};

// Every subset is kept up to this many pending steps; beyond, a sample.
inline constexpr std::size_t kEverySubsetUpTo = 12;
inline constexpr int kSampledSubsets = 4096;

// The seed of the samples: TQ_POWER_CUT_SEED, or a new one each run,
// reported once so that a failure can be run again.
inline std::uint64_t power_cut_seed() {
  static const std::uint64_t seed = [] {
    const char* given = std::getenv("TQ_POWER_CUT_SEED");
    const std::uint64_t s = given ? std::strtoull(given, nullptr, 10) : std::random_device{}();
    std::printf("power cuts sampled with TQ_POWER_CUT_SEED=%llu\n", static_cast<unsigned long long>(s));
    return s;
  }();
  return seed;
}

struct CutRules {
  bool decided_at_start = false;  // the log finishes a decided journal
  bool unsaved_is_new = false;    // a pair without its text file is a new character, whatever its binary file
};

// Cuts the power after each step of `log` (run from `disk`), keeping every
// subset of the steps not yet durable (up to kEverySubsetUpTo of them, a
// seeded sample beyond). The pair settled after it must be the old or the
// new one of the commit under way (`states`: the pair before each commit of
// the log, then after the last), the new one once that commit is decided,
// with nothing left over.
inline CutCount check_power_cuts(Disk disk, const std::vector<Logged>& log, const PairNames& names,
                                 const std::vector<Pair>& states, CutRules rules = {}) {
  CommitProgress progress;
  progress.decided = rules.decided_at_start;
  const std::uint64_t seed = power_cut_seed();
  SCOPED_TRACE("TQ_POWER_CUT_SEED=" + std::to_string(seed));
  std::mt19937_64 sample(seed);
  CutCount count;
  for (std::size_t step = 0; step <= log.size(); ++step) {
    if (step > 0) {
      disk.apply(log[step - 1]);
      progress.follow(log[step - 1]);
    }
    const std::size_t n = disk.pending();
    EXPECT_LE(n, 64u) << "more pending steps than the model keeps";
    std::vector<std::uint64_t> keeps;
    if (n <= kEverySubsetUpTo) {
      for (std::uint64_t k = 0; k < (std::uint64_t{1} << n); ++k) keeps.push_back(k);
    } else {
      keeps = {0, ~std::uint64_t{0}};
      for (int i = 0; i < kSampledSubsets; ++i) keeps.push_back(sample());
    }
    const auto d = static_cast<std::size_t>(progress.done);
    std::vector<Pair> allowed;
    if (!progress.decided && d < states.size()) allowed.push_back(states[d]);
    if (d + 1 < states.size()) allowed.push_back(states[d + 1]);
    if (allowed.empty()) allowed.push_back(states.back());
    const bool unsaved_allowed = rules.unsaved_is_new && !progress.decided && progress.done == 0;
    std::set<Files> seen;
    for (std::uint64_t keep : keeps) {
      ++count.disks;
      Files cut = disk.after_cut(keep);
      if (!seen.insert(cut).second) continue;
      ++count.distinct;
      TempFolder dir(kInMemory);
      for (const auto& [name, bytes] : cut) write_bytes(dir.path() / name, bytes);
      start_again(dir.path(), names);
      const Pair now = pair_in(dir.path(), names);
      const bool whole = std::find(allowed.begin(), allowed.end(), now) != allowed.end() ||
                         (unsaved_allowed && !now.text);
      EXPECT_TRUE(whole) << "power cut after step " << step << " of " << log.size() << ", kept " << keep << " of "
                         << n << " pending steps: " << (progress.decided ? "decided, " : "") << "not a whole pair";
      EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{}) << "power cut after step " << step;
      if (!whole) return count;
    }
  }
  return count;
}

}  // namespace tq::test
