// SPDX-License-Identifier: LGPL-2.1-or-later
/* A check for the plain-C tests of the flat API: a failed condition is reported with its place and
 * counted in `failures`, which the test's main returns. */
#ifndef TORVEL_TESTS_CONTROL_C_CHECK_H
#define TORVEL_TESTS_CONTROL_C_CHECK_H

#include <stdio.h>

static int failures = 0;

#define CHECK(condition)                                                            \
  do {                                                                              \
    if (!(condition)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                                   \
    }                                                                               \
  } while (0)

#endif
