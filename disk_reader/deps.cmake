# Partition tables (MBR with extended partitions, GPT) are read through libblkid.
pkg_check_modules(BLKID REQUIRED IMPORTED_TARGET blkid)
target_link_libraries(trevask_core PUBLIC PkgConfig::BLKID)
