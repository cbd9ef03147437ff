# The control program's usage and command list.
tanager-simctl --help
