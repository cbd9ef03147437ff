# The clock tree after a bring-up on the front panel's 1 GHz clock: the
# LMK04828's PLLs and the HMC835s powered down, the ADCs clocked by
# DCLKout4 and DCLKout6.
tanager-simctl bench clock virtual
tanager-simctl bench ext-clk 1
tanager-sim i b1
tanager-simctl status
