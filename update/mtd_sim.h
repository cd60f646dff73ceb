#pragma once
// Extras of the simulated MTD devices, for the simulation flavour's command runner.
//
// A device is a regular file (the flash contents) with a sidecar "<file>.sim" of key=value
// lines: type=nor|nand|<number>, erasesize=, writesize=, oobsize=, bad=<blocks>, and the
// fault knobs fail_erase=<blocks>, fail_write=<pages>, weak=<page>[:reads],... and
// cut_after=<n> (a power cut at the n+1-th erase or program: it is done only in part and
// every later one fails). The simulator keeps ops=<n> and programmed=<pages> (NAND) there
// too, so that separate runs of the program see one device. Lists are comma-separated
// numbers or ranges a-b.

// Erases every block not marked bad, as the flash_erase tool does. Returns 0, or 1 when a
// block failed to erase or the device is not a simulated one.
int mtd_sim_erase_all(const char *path);
