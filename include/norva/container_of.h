/* SPDX-License-Identifier: GPL-2.0 */
/*
 * container_of(ptr, type, member): the structure that embeds member, from
 * the member's address. The pointer's type must be the member's (const and
 * volatile aside): handing it a pointer to something else does not compile.
 *
 *   struct foo *f = container_of(node, struct foo, link);   // node: list_head *
 */
#ifndef _NORVA_CONTAINER_OF_H
#define _NORVA_CONTAINER_OF_H

#include <norva/compiler.h>
#include <norva/stddef.h>

namespace nv {

template <class T> struct strip_cvref {
	using type = T;
};
template <class T> struct strip_cvref<T &> : strip_cvref<T> {};
template <class T> struct strip_cvref<T &&> : strip_cvref<T> {};
template <class T> struct strip_cvref<const T> : strip_cvref<T> {};
template <class T> struct strip_cvref<volatile T> : strip_cvref<T> {};
template <class T> struct strip_cvref<const volatile T> : strip_cvref<T> {};

template <class A, class B> inline constexpr bool same_type = false;
template <class A> inline constexpr bool same_type<A, A> = true;

/* The owner of the member at offset off that p points to; Member is the member's declared type. */
template <class Owner, class Member, class P>
	requires same_type<typename strip_cvref<P>::type, typename strip_cvref<Member>::type>
__always_inline Owner *owner_of(P *p, size_t off)
{
	return (Owner *)(void *)((char *)(p) - off);
}

} // namespace nv

#define container_of(ptr, type, member) \
	(nv::owner_of<type, decltype(((type *)0)->member)>((ptr), offsetof(type, member)))

#endif /* _NORVA_CONTAINER_OF_H */
