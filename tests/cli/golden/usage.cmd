# The usage text: no command.
tanager-sim
# status 1
