// The protocol of one finished test: a self-contained HTML5 page in Russian (UTF-8, inline CSS
// and SVG, no script, nothing fetched) that prints on one A4 page in portrait.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "protocol/norms.h"
#include "protocol/session.h"
#include "protocol/summary.h"

namespace tavrik::protocol {

// Text made safe for HTML, in an element or an attribute.
std::string EscapeHtml(const std::string& text);
// The same appended to `out`, for pages of many rows.
void AppendHtml(std::string& out, std::string_view text);

// The page; `earlier` are the subject's earlier sessions of this test, newest first; `standing`
// places the test among the lab's subjects (norms.h), when it was made.
std::string RenderProtocol(const Session& s, const std::vector<const SummaryRow*>& earlier,
                           const Standing& standing = {});

}  // namespace tavrik::protocol
