# The clock tree with the LMK04828 held in reset after a bring-up
# (GPIO LMK04828_RST): every clock it makes off, and why.
tanager-simctl bench clock virtual
tanager-sim i b0
tanager-sim w 0x5040 1
tanager-simctl status
