// Kernels of this family are added here; the file is part of the one kernel source.
