// The sweep's plots: the data gnuplot reads, the script, and real images.
#include "tools/sweep/plots.h"

#include <gtest/gtest.h>

#include "support/e2e_util.h"
#include "support/png_size.h"
#include "support/sweep_records.h"
#include "support/test_util.h"

namespace skarnel::sweep {
namespace {

SweptRun okRun(const std::string& sigma, const std::string& r, bool exact = false) {
  return {"sigma-" + sigma + "_R-" + r,
          {sigma, r},
          "ok",
          "",
          parseRunFigures(testing::recordJson({.sigma = sigma, .R = r, .exact = exact}), "run.json")};
}

const std::vector<Parameter> kGrid = {{"sigma", {"0.2", "0.1"}}, {"R", {"400", "800"}}};

// The 2 x 2 grid in sweep order, one run failed.
std::vector<SweptRun> gridRuns(bool exact = false) {
  std::vector<SweptRun> runs = {okRun("0.2", "400", exact), okRun("0.2", "800", exact), okRun("0.1", "400", exact),
                                okRun("0.1", "800", exact)};
  runs[1] = {"sigma-0.2_R-800", {"0.2", "800"}, "exit 1", "bad", std::nullopt};
  return runs;
}

TEST(Plots, DataPerSizeAndSecondValueAlongTheAxis) {
  const std::vector<SweptRun> runs = gridRuns(true);
  const std::vector<PlotSet> sets = plotSets(kGrid, runs);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].suffix, "");
  EXPECT_EQ(sets[0].runs.size(), 3u);  // the failed run is left out
  EXPECT_EQ(plotData(kGrid, sets[0]),
            "# size 1, R 400\n0.1 1 1 100 1 1\n0.2 1 1 100 1 1\n\n\n"
            "# size 1, R 800\n0.1 1 1 200 1 1\n\n\n"
            "# size 2, R 400\n0.1 0 ? 500 0.6666666666666666 1\n0.2 0 ? 500 0.6666666666666666 1\n\n\n"
            "# size 2, R 800\n0.1 0 ? 900 0.6666666666666666 1\n\n\n"
            "# R 400\n0.1 0.265 0.3\n0.2 0.265 0.3\n\n\n"
            "# R 800\n0.1 0.265 0.3\n\n\n");
}

TEST(Plots, ThirdParameterGivesSetsAndWordsArePositions) {
  const std::vector<Parameter> grid = {{"mode", {"fast", "slow"}}, {"R", {"400"}}, {"noOfBatch", {"2", "4"}}};
  std::vector<SweptRun> runs;
  for (const char* mode : {"fast", "slow"})
    for (const char* batches : {"2", "4"}) {
      runs.push_back(okRun("0.1", "400"));
      runs.back().values = {mode, "400", batches};
    }
  const std::vector<PlotSet> sets = plotSets(grid, runs);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[1].suffix, "_noOfBatch-4");
  EXPECT_EQ(sets[1].note, "noOfBatch 4");
  EXPECT_TRUE(plotData(grid, sets[1]).starts_with("# size 1, R 400\n0 1 1 100 ? ?\n1 1 1 100 ? ?\n\n\n#"));
  EXPECT_EQ(plotStems(sets[1]), kPlotStems);
  const std::string script = plotScript(grid, sets[1], "/d/data.dat", "/out");
  EXPECT_NE(script.find("set xtics (\"fast\" 0, \"slow\" 1)\n"), std::string::npos);
  EXPECT_EQ(script.find("rotate"), std::string::npos);  // short labels stand level
  std::vector<Parameter> wordy = grid;
  wordy[0].values = {std::string(30, 'f'), std::string(30, 's')};
  for (size_t i = 0; i < runs.size(); ++i) runs[i].values[0] = wordy[0].values[i / 2];
  EXPECT_NE(plotScript(wordy, plotSets(wordy, runs)[1], "/d/data.dat", "/out").find("set xtics rotate by 90 right\n"),
            std::string::npos);
  EXPECT_NE(script.find("set output \"/out/time_noOfBatch-4.png.partial\"\n"), std::string::npos);
  EXPECT_NE(script.find("mushroom.txt; fixed: noOfBatch 4, N 10, sigma 0.1"), std::string::npos);
}

TEST(Plots, ScriptNamesAxesAndFixedParameters) {
  const std::vector<SweptRun> runs = gridRuns();
  const std::string script = plotScript(kGrid, plotSets(kGrid, runs)[0], "/d/it's.dat", "/out");
  for (const char* part :
       {"set xlabel \"sigma\"\n", "set ylabel \"precision\"\n", "set ylabel \"recall\"\n",
        "set ylabel \"entries stored\"\n", "set ylabel \"seconds\"\n",
        "Precision and recall of the stream output against the reference run\\012mushroom.txt; fixed: N 10, "
        "expectedK 2, D 5, noOfBatch 4\"",
        "\"/d/it\\047s.dat\" index 3 using 1:4 ", "title \"size 2, R 800\"",
        "\"/d/it\\047s.dat\" index 5 using 1:3 with linespoints lw 1.5 lc 2 dt 2 pt 10 ps 0.70 title \"wall, R 800\"",
        "set output \"/out/precision_recall.png.partial\"\n"})
    EXPECT_NE(script.find(part), std::string::npos) << part;
}

// gnuplot runs backquoted text and expands macros even in double quotes: no
// byte of a name or value that could start either stands in the script as it
// is; each is an octal escape, and a line end in a value is shown as \x0a.
TEST(Plots, UserTextIsEscapedBytes) {
  const std::vector<Parameter> grid = {{"treeFile", {"a`touch X`", "b$(x)@m\"'\\", "l\nf", "caf\xc3\xa9"}}};
  std::vector<SweptRun> runs;
  for (const std::string& value : grid[0].values) {
    runs.push_back(okRun("0.1", "400"));
    runs.back().values = {value};
    runs.back().figures->dataFile = "dir/d`touch${IFS}X`.txt";
  }
  const std::string script = plotScript(grid, plotSets(grid, runs)[0], "/d/`x`.dat", "/o`x`");
  for (const char c : std::string("`$@'")) EXPECT_EQ(script.find(c), std::string::npos) << c;
  for (const char* part :
       {"\"a\\140touch X\\140\" 0", "\"b\\044(x)\\100m\\042\\047\\134\" 1", "\"l\\134x0af\" 2", "\"caf\\303\\251\" 3",
        "\\012d\\140touch\\044\\173IFS\\175X\\140.txt", "set output \"/o\\140x\\140/precision_recall.png.partial\"",
        "\"/d/\\140x\\140.dat\" index 0"})
    EXPECT_NE(script.find(part), std::string::npos) << part;
}

// Series that lie on one another at every point get a note in the key; the
// points of each series have their own shape, the first drawn largest.
TEST(Plots, CoincidingSeriesAreNoted) {
  const std::vector<Parameter> grid = {{"sigma", {"0.1", "0.2"}}, {"R", {"400", "401"}}};
  std::vector<SweptRun> runs;
  for (const char* sigma : {"0.1", "0.2"})
    for (const char* r : {"400", "401"}) {
      runs.push_back(okRun(sigma, "400"));  // the same figures for both values of R
      runs.back().values = {sigma, r};
    }
  const std::string note = "set key title \"(series on one another: nested points)\"\n";
  const std::string same = plotScript(grid, plotSets(grid, runs)[0], "/d/data.dat", "/out");
  EXPECT_NE(same.find(note), std::string::npos);
  EXPECT_NE(same.find(" pt 6 ps 2.20 title \"size 1, R 400\""), std::string::npos);
  EXPECT_NE(same.find(" pt 4 ps 1.70 title \"size 1, R 401\""), std::string::npos);
  const std::vector<SweptRun> apart = gridRuns();
  EXPECT_EQ(plotScript(kGrid, plotSets(kGrid, apart)[0], "/d/data.dat", "/out").find(note), std::string::npos);
}

// The titles name the data set: the file, or for an import's data.txt the
// folder it stands in.
TEST(Plots, DataSetNames) {
  EXPECT_EQ(dataSetName("../examples/mushroom.txt"), "mushroom.txt");
  EXPECT_EQ(dataSetName("try/groceries/data.txt"), "groceries");
  EXPECT_EQ(dataSetName("/data.txt"), "data.txt");  // no folder to name
  EXPECT_EQ(dataSetName("runs/a\nb/data.txt"), "a\\x0ab");
  EXPECT_EQ(dataSetName("d\x1b[2J.txt"), "d\\x1b[2J.txt");
}

TEST(Plots, DrawnImagesArePngsOfTheStatedSize) {
  const std::string gnuplot = findProgram("gnuplot");
  if (gnuplot.empty()) GTEST_SKIP() << "gnuplot is not installed";
  e2e::TempDir dir;
  const std::vector<std::filesystem::path> images = drawPlots(kGrid, gridRuns(true), dir.path(), gnuplot);
  std::vector<std::string> stems = kPlotStems;
  stems.push_back(kExactPlotStem);  // the runs found the exact top K
  ASSERT_EQ(images.size(), stems.size());
  for (size_t i = 0; i < images.size(); ++i) {
    EXPECT_EQ(images[i], dir / (stems[i] + ".png"));
    EXPECT_EQ(testing::pngSize(images[i]), (std::pair<uint32_t, uint32_t>{kPlotWidth, kPlotHeight})) << images[i];
    EXPECT_FALSE(std::filesystem::exists(images[i].string() + ".partial"));
  }
  EXPECT_EQ(dir.read("plots/gnuplot.log"), "");  // not even a warning
}

TEST(Plots, FailingGnuplotLeavesNoImage) {
  e2e::TempDir dir;
  const auto [message, status] = testing::failureOf([&] { drawPlots(kGrid, gridRuns(), dir.path(), "/bin/false"); });
  EXPECT_EQ(message,
            "gnuplot failed (exit 1); the plots are not drawn (see " + (dir / "plots/gnuplot.log").string() + ")\n");
  EXPECT_EQ(status, 1);
  for (const std::string& stem : kPlotStems) {
    EXPECT_FALSE(dir.exists(stem + ".png"));
    EXPECT_FALSE(dir.exists(stem + ".png.partial"));
  }
  EXPECT_TRUE(drawPlots(kGrid, {}, dir.path(), "/bin/false").empty());  // nothing to plot
}

}  // namespace
}  // namespace skarnel::sweep
