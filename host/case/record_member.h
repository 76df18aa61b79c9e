// The record a field belongs to, named by the field's member pointer: lets a
// table of field readers be written as one line a field.
#pragma once

namespace host {

template <typename MemberPointer>
struct member_of;
template <typename Record, typename Field>
struct member_of<Field Record::*> {
  using record = Record;
};
template <auto Member>
using record_of = typename member_of<decltype(Member)>::record;

}  // namespace host
