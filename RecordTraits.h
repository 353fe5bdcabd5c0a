#ifndef RECORD_TRAITS_H_
#define RECORD_TRAITS_H_

// What a registry (Registry.h) needs of its records, specialised for each
// record type, for drivers and vehicles in RecordRegistries.h: `Partner`, the
// record type of the partner registry; `kKey`, the member that holds a
// record's key; `kLink`, the member that designates a partner record or is
// null; `kKinds`, how many kinds records fall into, 0 for none; and where
// there are kinds, `kKind`, the function that tells a record's.
template <typename Record>
struct RecordTraits;

#endif  // RECORD_TRAITS_H_
