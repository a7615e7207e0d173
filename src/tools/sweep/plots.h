// The sweep's plots, drawn by gnuplot: precision and recall, entries stored,
// and time, against the first swept parameter.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/sweep/swept_run.h"

namespace skarnel::sweep {

// Size of every image, in pixels.
inline constexpr int kPlotWidth = 1200;
inline constexpr int kPlotHeight = 540;

// One set of plots: the runs that share the values of the third and later
// swept parameters (all runs when there are at most two).
struct PlotSet {
  std::string suffix;                 // "" or "_noOfBatch-4": ends each image's file name
  std::string note;                   // "" or "noOfBatch 4": added to the titles
  std::vector<const SweptRun*> runs;  // the successful ones, in sweep order
};

// The plot sets of `runs` (only successful runs are plotted), in the order of
// their first run; none when no run succeeded.
std::vector<PlotSet> plotSets(const std::vector<Parameter>& parameters, const std::vector<SweptRun>& runs);

// The data that gnuplot reads for `set`: blocks separated by two blank lines,
// first one per (size, value of the second parameter) with the columns x,
// precision, recall, entries stored, precision and recall against the exact
// top K ("?" where undefined or not computed), then one per value of the
// second parameter with x, stream CPU seconds, stream wall seconds.
// x is the first parameter's value, or its position when a value is not a
// number.
std::string plotData(const std::vector<Parameter>& parameters, const PlotSet& set);

// The gnuplot script that draws the images of `set` from `dataFile` into
// "<stem><suffix>.png.partial" under `imageDir`, one for each plotStems.
std::string plotScript(const std::vector<Parameter>& parameters, const PlotSet& set,
                       const std::filesystem::path& dataFile, const std::filesystem::path& imageDir);

// File name stems of the images every sweep draws, and of the one drawn when
// the runs found the exact top K.
inline const std::vector<std::string> kPlotStems = {"precision_recall", "entries_stored", "time"};
inline const std::string kExactPlotStem = "exact_precision_recall";

// The stems of the images of `set`: kPlotStems, then kExactPlotStem when a
// run of the set has exact figures.
std::vector<std::string> plotStems(const PlotSet& set);

// Writes the data and scripts under `dir`/plots, runs `gnuplot` (a program
// path) on them and moves the finished images into `dir`; returns their
// paths. Throws RunError (status 1) when gnuplot cannot be run or fails,
// naming its log; no partial image is left.
std::vector<std::filesystem::path> drawPlots(const std::vector<Parameter>& parameters,
                                             const std::vector<SweptRun>& runs, const std::filesystem::path& dir,
                                             const std::string& gnuplot);

// The data set's name as the titles show it: the data file's name, or the
// name of its folder when the file is the data.txt that import writes;
// control bytes as \xNN.
std::string dataSetName(const std::string& dataFile);

// The first `name` in the folders of PATH that can be run; "" when none.
std::string findProgram(const std::string& name);

}  // namespace skarnel::sweep
