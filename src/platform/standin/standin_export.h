/*
 * Exports marked functions only where PLUVENOR_BUILDING_STANDIN is defined.
 */
#pragma once

#if defined(PLUVENOR_BUILDING_STANDIN)
/* Holds even under -fvisibility=hidden. */
#define STANDIN_API __attribute__((visibility("default")))
#else
#define STANDIN_API
#endif
