; longmath.c by hand: a linear congruential sequence, its sum and
; quotients in 32 bits (gputils' syntax). The multiplication by the
; constant is written in line, adding the seed's shifts into a sum that
; starts at the increment; one unsigned division serves both quotients
; (the dividend of the second is a remainder below 100000, so the quotient
; by -37 is the quotient by 37 negated).
; globals: seed 4 total 4 q 4 test_done 1
	include "regs.inc"
	cblock	0x20
	s:4, m:4, dv:4, dvs:4, rem:4, cnt
	endc
	cblock	0x70
	seed:4, total:4, q:4, test_done, i
	endc

	org	0
	movlw	0x39		; seed = 12345
	movwf	seed
	movlw	0x30
	movwf	seed+1
	clrf	seed+2
	clrf	seed+3
	clrf	total
	clrf	total+1
	clrf	total+2
	clrf	total+3
	movlw	20
	movwf	i
step:	movf	seed,w		; s = seed; seed = 12345 + s * 1103515245
	movwf	s
	movf	seed+1,w
	movwf	s+1
	movf	seed+2,w
	movwf	s+2
	movf	seed+3,w
	movwf	s+3
	movlw	0x39
	movwf	seed
	movlw	0x30
	movwf	seed+1
	clrf	seed+2
	clrf	seed+3
	movlw	0x6D		; m = 0x41C64E6D, read from its low bit up
	movwf	m
	movlw	0x4E
	movwf	m+1
	movlw	0xC6
	movwf	m+2
	movlw	0x41
	movwf	m+3
	movlw	32
	movwf	cnt
mbit:	rrf	m+3,f
	rrf	m+2,f
	rrf	m+1,f
	rrf	m,f
	btfss	STATUS,C
	goto	mnext
	movf	s,w		; seed += s
	addwf	seed,f
	movf	s+1,w
	btfsc	STATUS,C
	incfsz	s+1,w
	addwf	seed+1,f
	movf	s+2,w
	btfsc	STATUS,C
	incfsz	s+2,w
	addwf	seed+2,f
	movf	s+3,w
	btfsc	STATUS,C
	incfsz	s+3,w
	addwf	seed+3,f
mnext:	bcf	STATUS,C	; s <<= 1
	rlf	s,f
	rlf	s+1,f
	rlf	s+2,f
	rlf	s+3,f
	decfsz	cnt,f
	goto	mbit

	movf	seed+2,w	; total += seed >> 16
	addwf	total,f
	movf	seed+3,w
	btfsc	STATUS,C
	incfsz	seed+3,w
	addwf	total+1,f
	btfss	STATUS,C
	goto	sum_done
	incf	total+2,f
	btfsc	STATUS,Z
	incf	total+3,f
sum_done:
	movf	seed,w		; rem = seed % 100000
	movwf	dv
	movf	seed+1,w
	movwf	dv+1
	movf	seed+2,w
	movwf	dv+2
	movf	seed+3,w
	movwf	dv+3
	movlw	0xA0
	movwf	dvs
	movlw	0x86
	movwf	dvs+1
	movlw	0x01
	movwf	dvs+2
	clrf	dvs+3
	call	udiv
	movf	rem,w		; q = -(rem / 37)
	movwf	dv
	movf	rem+1,w
	movwf	dv+1
	movf	rem+2,w
	movwf	dv+2
	movf	rem+3,w
	movwf	dv+3
	movlw	37
	movwf	dvs
	clrf	dvs+1
	clrf	dvs+2
	call	udiv
	comf	dv,w
	movwf	q
	comf	dv+1,w
	movwf	q+1
	comf	dv+2,w
	movwf	q+2
	comf	dv+3,w
	movwf	q+3
	incf	q,f
	btfsc	STATUS,Z
	incf	q+1,f
	btfsc	STATUS,Z
	incf	q+2,f
	btfsc	STATUS,Z
	incf	q+3,f
	decfsz	i,f
	goto	step
	movlw	1
	movwf	test_done
	goto	$

; dv = dv / dvs, rem = dv % dvs (unsigned, a divisor below 2^31)
udiv:	clrf	rem
	clrf	rem+1
	clrf	rem+2
	clrf	rem+3
	movlw	32
	movwf	cnt
dbit:	bcf	STATUS,C	; rem:dv <<= 1
	rlf	dv,f
	rlf	dv+1,f
	rlf	dv+2,f
	rlf	dv+3,f
	rlf	rem,f
	rlf	rem+1,f
	rlf	rem+2,f
	rlf	rem+3,f
	movf	dvs,w		; rem -= dvs
	subwf	rem,f
	movf	dvs+1,w
	btfss	STATUS,C
	incfsz	dvs+1,w
	subwf	rem+1,f
	movf	dvs+2,w
	btfss	STATUS,C
	incfsz	dvs+2,w
	subwf	rem+2,f
	movf	dvs+3,w
	btfss	STATUS,C
	incfsz	dvs+3,w
	subwf	rem+3,f
	btfsc	STATUS,C
	goto	dset
	movf	dvs,w		; it did not go: rem += dvs again
	addwf	rem,f
	movf	dvs+1,w
	btfsc	STATUS,C
	incfsz	dvs+1,w
	addwf	rem+1,f
	movf	dvs+2,w
	btfsc	STATUS,C
	incfsz	dvs+2,w
	addwf	rem+2,f
	movf	dvs+3,w
	btfsc	STATUS,C
	incfsz	dvs+3,w
	addwf	rem+3,f
	goto	dnext
dset:	bsf	dv,0
dnext:	decfsz	cnt,f
	goto	dbit
	return
	end
