// PCI discovery of the AMC carrier and the mapping of its BAR0.
