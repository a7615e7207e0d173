// The window store over random streams, checked against brute-force counts.
#include "engine/stream_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/config.h"
#include "engine/log.h"
#include "engine/miner/bomo.h"
#include "engine/selection.h"
#include "engine/transactions.h"

namespace skarnel {
namespace {

namespace fs = std::filesystem;

using Transaction = std::vector<int32_t>;

// Random streams go through the batch-by-batch window store, and the counts it holds are checked
// against a direct scan of the same transactions. makeStream draws the data and parameters,
// StreamFolder writes them as the files the engine reads, and bruteCount gives the true count from
// the copy in memory. After each batch the test compares the stored itemsets with that truth, then
// records which were stored, as the next batch's check depends on it. Each run ends by checking
// processBOMO's counts the same way.
struct RandomStream {
  int32_t numItem;
  int32_t R;
  int32_t noOfBatch;
  int32_t batches;
  int32_t maxTransSize;
  float sigma;
  std::vector<Transaction> transactions;
};

RandomStream makeStream(std::mt19937& rng) {
  RandomStream s;
  s.numItem = std::uniform_int_distribution<int32_t>(4, 14)(rng);
  s.R = std::uniform_int_distribution<int32_t>(4, 16)(rng);
  s.noOfBatch = std::uniform_int_distribution<int32_t>(1, 3)(rng);
  s.batches = std::uniform_int_distribution<int32_t>(1, 6)(rng);
  s.maxTransSize = std::uniform_int_distribution<int32_t>(1, 4)(rng);  // small caps: pruning happens
  s.sigma = std::uniform_real_distribution<float>(0.2f, 1.95f)(rng);  // near 2: tight caps
  // The reference range spans noOfBatch batches even when fewer are streamed, so the file must
  // hold the larger of the two. With R = 4, noOfBatch = 3 and batches = 1, at least 12
  // transactions are made though only 4 are streamed.
  const int32_t total = s.R * std::max(s.batches, s.noOfBatch) + std::uniform_int_distribution<int32_t>(0, 5)(rng);
  // Skewed item choice so that some itemsets are frequent and others rare.
  std::geometric_distribution<int32_t> pick(0.25);
  for (int32_t t = 0; t < total; ++t) {
    // The length never exceeds numItem, otherwise the loop below could not find enough distinct
    // items and would not end.
    const int32_t length = std::uniform_int_distribution<int32_t>(1, std::min(s.numItem, 6))(rng);
    std::set<int32_t> items;
    while (static_cast<int32_t>(items.size()) < length) items.insert(pick(rng) % s.numItem);
    Transaction tr(items.begin(), items.end());
    // The set hands the items over in ascending order; shuffling makes the engine cope with
    // unsorted transactions.
    std::shuffle(tr.begin(), tr.end(), rng);
    s.transactions.push_back(tr);
  }
  return s;
}

bool contains(const Transaction& t, const std::vector<int32_t>& itemset) {
  return std::all_of(itemset.begin(), itemset.end(),
                     [&](int32_t id) { return std::find(t.begin(), t.end(), id) != t.end(); });
}

// A negative first counts from transaction 0, matching how readRange treats it. The range must end
// within the stream, as the index is not checked.
int32_t bruteCount(const RandomStream& s, int64_t first, int64_t count, const std::vector<int32_t>& itemset) {
  int32_t n = 0;
  for (int64_t t = std::max<int64_t>(first, 0); t < std::max<int64_t>(first, 0) + count; ++t)
    n += contains(s.transactions[t], itemset) ? 1 : 0;
  return n;
}

// A working folder with the stream's data and configuration files.
class StreamFolder {
 public:
  // The process id and run number keep folders of parallel processes and successive runs apart.
  // Both files are closed when the constructor returns, so they are complete before anything reads
  // them.
  StreamFolder(const RandomStream& s, int32_t topK, int32_t D, int32_t expectedK, int run) {
    dir_ = fs::temp_directory_path() / ("skarnel_stream_" + std::to_string(::getpid()) + "_" + std::to_string(run));
    fs::create_directories(dir_);
    std::ofstream data(dir_ / "data.txt");
    for (const Transaction& t : s.transactions) {
      data << t.size();
      for (int32_t id : t) data << ' ' << id;
      data << '\n';
    }
    const int32_t noOfTransRead = s.R * s.batches;
    std::ofstream config(dir_ / "configSample.txt");
    config << topK << ' ' << expectedK << " 0.01 " << s.numItem << ' ' << s.transactions.size() << " 0.5\n"
           << (dir_ / "data.txt").string() << " tree.txt " << (dir_ / "out.txt").string() << '\n'
           << D << '\n' << s.maxTransSize << '\n' << noOfTransRead << '\n' << s.sigma << '\n'
           << s.R << '\n' << s.noOfBatch << '\n';
  }
  ~StreamFolder() { fs::remove_all(dir_); }
  std::string config() const { return (dir_ / "configSample.txt").string(); }

 private:
  fs::path dir_;
};

using ItemsetKey = std::pair<int32_t, std::vector<int32_t>>;  // size index, items

TEST(StreamRun, StoredCountsAreBoundsAndExactSinceTheWindowStarts) {
  // The fixed seed repeats the same runs each time; adding or reordering a draw changes all the
  // streams after it.
  std::mt19937 rng(20261222);
  for (int run = 0; run < 150; ++run) {
    const RandomStream s = makeStream(rng);
    const int32_t topK = std::uniform_int_distribution<int32_t>(1, std::min(s.numItem, 4))(rng);
    const int32_t D = std::uniform_int_distribution<int32_t>(0, 2)(rng);
    const int32_t expectedK = std::uniform_int_distribution<int32_t>(1, 4)(rng);
    StreamFolder folder(s, topK, D, expectedK, run);
    const Params p = skarnel_input(folder.config());
    BufferOutput out;
    BufferOutput debug;
    Log log(out, &debug);
    StreamRun stream(p, log);

    std::map<ItemsetKey, int32_t> firstStored;  // batch since which an itemset is stored
    std::set<ItemsetKey> everStored;
    TransactionReader reader(p.config.dataFile, p.noOfItem, "cannot open\n", 1);
    for (int32_t b = 1; b <= s.batches; ++b) {
      const TransactionBlock batch = reader.read(p.R);
      stream.processBatch(batch, b * p.R - 1);
      // Batches count from 1. With noOfBatch = 3, batch 5 gives a window of batches 3 to 5, while
      // batch 2 still starts at 1. For R = 4 the former covers transactions 8 to 19.
      const int32_t windowFirst = std::max(1, b - p.noOfBatch + 1);
      std::map<ItemsetKey, int32_t> stillStored;
      for (int32_t sz = 0; sz < expectedK; ++sz) {
        for (const EntryArray& bucket : stream.setF()[sz].buckets) {
          for (const ItemsetEntry& e : bucket) {
            ItemsetKey key{sz, e.items};
            // Keys compare items in order, so an unsorted entry would pass for a different
            // itemset.
            ASSERT_TRUE(std::is_sorted(e.items.begin(), e.items.end()));
            const int32_t truth = bruteCount(s, int64_t{windowFirst - 1} * p.R,
                                             int64_t{b - windowFirst + 1} * p.R, e.items);
            EXPECT_LE(e.count, truth) << "run " << run << " batch " << b;
            auto since = firstStored.find(key);
            const int32_t from = since == firstStored.end() ? b : since->second;
            const bool firstStint = since != firstStored.end() || (from == b && !everStored.count(key));
            // Exactness needs storage since the window's first batch or earlier. With noOfBatch =
            // 3, an itemset first stored in batch 2 is only bounded at batch 3 (window from 1) and
            // must be exact at batch 4 (window from 2).
            if (firstStint && from <= windowFirst) {
              EXPECT_EQ(e.count, truth) << "run " << run << " batch " << b;
            }
            // The mark -1 keeps a returning itemset out of firstStored, so it stays held to the
            // bound alone in later batches too.
            stillStored[key] = firstStint ? from : -1;
          }
        }
      }
      // An itemset stored again after a removal may be over-subtracted when
      // an older batch that counted it expires: only first stints are held to
      // exactness. What a batch stored is in its batch pool.
      firstStored.clear();
      for (auto& [key, from] : stillStored)
        if (from > 0) firstStored[key] = from;
      // This must follow the checks above: recorded earlier, a new itemset would look like a
      // returning one and escape the exact check.
      const PoolSet& added = stream.batchPools().front();
      for (int32_t sz = 0; sz < expectedK; ++sz)
        for (const EntryArray& bucket : added[sz].buckets)
          for (const ItemsetEntry& e : bucket) everStored.insert({sz, e.items});
    }

    // The reference run's counts are exact supports over its range.
    const int64_t count = int64_t{p.noOfBatch} * p.R;
    // This is negative when fewer batches were streamed than the window holds: 1 batch of 4 with
    // noOfBatch = 3 gives -8, and both the reader and bruteCount then take transactions 0 to 11.
    const int64_t first = int64_t{p.noOfTransRead} - count;
    const TransactionBlock block = readRange(p.config.dataFile, p.noOfItem, first, static_cast<int32_t>(count),
                                             "cannot open\n", 1);
    MinerResult reference = processBOMO(p.configFile, block, p.topK, expectedK);
    sortItemOrder(reference.perSize);
    for (const EntryArray& size : reference.perSize)
      for (const ItemsetEntry& e : size) EXPECT_EQ(e.count, bruteCount(s, first, count, e.items)) << "run " << run;
  }
}

}  // namespace
}  // namespace skarnel
