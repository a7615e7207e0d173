// Configuration files in tests: the text of a token list in the conventional
// layout, token lists with some tokens changed, and the small valid run that
// the start-up and fault tests begin from.
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace skarnel::e2e {

// A configuration file's text in the conventional layout: tokens 1-6 on the
// first line, 7-9 on the second, every later token on a line of its own.
inline std::string configText(const std::vector<std::string>& tokens) {
  std::string text;
  for (size_t i = 0; i < tokens.size(); ++i) text += tokens[i] + ((i == 5 || i >= 8) ? "\n" : " ");
  return text;
}

// The blank-separated tokens of a configuration file's text, in order.
inline std::vector<std::string> configTokens(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> tokens;
  for (std::string token; in >> token;) tokens.push_back(token);
  return tokens;
}

// Changes to a token list: token number (1-based), its new text.
using TokenChanges = std::vector<std::pair<size_t, std::string>>;

// `tokens` with `changes` applied in order.
inline std::vector<std::string> withTokens(std::vector<std::string> tokens, const TokenChanges& changes) {
  for (const auto& [token, text] : changes) tokens.at(token - 1) = text;
  return tokens;
}

// Eight transactions over the items 0..5, the data of the small valid run.
inline const std::string kEightTransactions = "3 0 1 2\n2 1 2\n4 0 2 3 5\n1 4\n3 1 2 5\n2 0 1\n3 2 3 4\n2 1 5\n";

// The fifteen tokens of the small valid run over kEightTransactions in data.txt.
inline std::vector<std::string> eightTransactionTokens() {
  return {"3", "2", "0.01", "6", "8", "0.5", "data.txt", "tree.txt", "out.txt", "1", "4", "8", "0.1", "4", "2"};
}

}  // namespace skarnel::e2e
