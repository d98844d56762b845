#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

namespace ravlen::generator {

struct GeneratorOptions {
  std::uint32_t contacts = 0;
  // Share of the contacts that carry a picture, 0 to 1.
  double pictureShare = 0.1;
  std::uint32_t appointments = 0;
  // Share of the appointments that are series; each series gets up to three deleted or changed
  // occurrences.
  double seriesShare = 0.2;
  std::uint32_t tasks = 0;
  std::uint64_t seed = 1;
};

// Writes one mailbox file: a store "Generiertes Postfach" with the folders Posteingang (empty),
// Kontakte, Kalender and Aufgaben. The same options and seed give the same bytes.
void WriteMailbox(std::ostream& out, const GeneratorOptions& options);

// The small JPEG files that generated contacts carry as their picture (built in).
const std::vector<std::string_view>& SamplePictures();

}  // namespace ravlen::generator
