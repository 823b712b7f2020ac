// The lab's norms on paper: the protocol's section "Место среди испытуемых лаборатории" with the
// subject's age, sex and group in the page's header, and the norm table Нормы.html (A4, several
// pages when the lab has many groups). Like the protocol, self-contained HTML5 in Russian with
// inline CSS and SVG; figures and no diagnosis.
#pragma once

#include <string>
#include <vector>

#include "protocol/norms.h"

namespace tavrik::protocol {

// The style rules of the section, for the page's <style>.
extern const char kPlaceStyle[];

// The header's parts from the list of subjects: "<span>Возраст: 25 лет</span>…", each only where
// the list has it; nothing for a subject it does not name.
std::string SubjectFactsText(const SubjectFacts& facts);

// The section of a test's protocol; nothing when `standing` was not made.
void AppendPlaceSection(std::string& h, const Standing& standing);

// Нормы.html over `table`; `tests` and `newest` (the newest test's date and time) say what the
// summary held when it was made.
std::string RenderNormsPage(const std::vector<GroupNorms>& table, int tests,
                            const std::string& newest);

}  // namespace tavrik::protocol
