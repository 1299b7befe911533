#pragma once

// Service key names that carry a SID start with one of these, compared with
// case significant. They differ at their seventh character, so no name can
// begin with both.
inline constexpr char servicePrefix[] = "VelmorService";
inline constexpr char qmxServicePrefix[] = "VelmorQMXService";
