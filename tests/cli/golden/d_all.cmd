# The FPGA dump after a bring-up on the virtual clock.
tanager-simctl bench clock virtual
tanager-sim i b0
tanager-sim d all
