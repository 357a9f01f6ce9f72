# -*- coding: utf-8 -*-
# SPDX-License-Identifier: LGPL-2.1-or-later

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    """The options every module of the collection takes: which torvelctl, and which cards."""

    DOCUMENTATION = r"""
options:
  sim:
    description: Use the simulated cards in this folder instead of real ones (tests, demonstrations).
    type: path
  torvelctl:
    description: The torvelctl program to run.
    type: path
    default: torvelctl
author:
  - UVC Torvel developers
"""
