// What the scene checker has found so far, gathered from its parts and put in the order it is
// shown: file by file as the files were first named, each file's findings by line.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/scene_check.h"

namespace gyrovue::app {

class FindingList {
 public:
  void Problem(const std::string& file, std::uint32_t line, std::string message) {
    Add(FindingKind::kProblem, file, line, std::move(message));
  }
  void Note(const std::string& file, std::uint32_t line, std::string message) {
    Add(FindingKind::kNote, file, line, std::move(message));
  }
  // Files first named here keep this place even when their findings come later.
  void NameFile(const std::string& file) { order_.emplace(file, order_.size()); }

  std::vector<Finding> Ordered() const {
    std::vector<Finding> ordered = findings_;
    std::stable_sort(ordered.begin(), ordered.end(), [this](const Finding& a, const Finding& b) {
      const std::size_t fa = order_.at(a.file), fb = order_.at(b.file);
      return fa != fb ? fa < fb : a.line < b.line;
    });
    return ordered;
  }

 private:
  void Add(FindingKind kind, const std::string& file, std::uint32_t line, std::string message) {
    NameFile(file);
    findings_.push_back(Finding{kind, file, line, std::move(message)});
  }

  std::vector<Finding> findings_;
  std::map<std::string, std::size_t> order_;
};

}  // namespace gyrovue::app
