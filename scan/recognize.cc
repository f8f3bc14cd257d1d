/*
 * Steps over a line's leading blanks and, if a dot follows, lets recognizeFromDot match the
 * keyword and set the fields; for an ordinary line the fields stay as they were.
 */
#include "scan/scan.h"

template <typename Bytes>
DirectiveCode recognizeDirectiveWith(std::string_view line, LineFields* fields) {
  const char* end = line.data() + line.size();
  const char* dot = recognize_detail::blanksEnd<Bytes>(line.data(), end);
  // The end is tested first: on an empty or all-blank line, *dot would be a byte past the line,
  // perhaps a dot.
  if (dot == end || *dot != '.') return kOrdinaryLine;
  return recognize_detail::recognizeFromDot<Bytes>(line, dot, fields);
}

template DirectiveCode recognizeDirectiveWith<simd::PlainBytes>(std::string_view line,
                                                                LineFields* fields);
#if defined(VORKA_HAVE_SSE2)
template DirectiveCode recognizeDirectiveWith<simd::Sse2Bytes>(std::string_view line,
                                                               LineFields* fields);
#endif

DirectiveCode recognizeDirective(std::string_view line, LineFields* fields) {
  return recognizeDirectiveWith<simd::FastBytes>(line, fields);
}

DirectiveCode recognizeDirectiveByScans(std::string_view line, LineFields* fields) {
  const char* end = line.data() + line.size();
  const char* dot = recognize_detail::blanksEnd<simd::FastBytes>(line.data(), end);
  if (dot == end || *dot != '.') return kOrdinaryLine;
  // With false for kOneBlock, even a short operand skips operandInBlock: "ax,Z" is split at its
  // comma by scanOperand.
  return recognize_detail::recognizeFromDot<simd::FastBytes, false>(line, dot, fields);
}
