; walks.c by hand: arrays walked by FSR alone (gpasm syntax). The sum and
; the copy share one walk; the search steps FSR before its test.
; globals: src 20 dst 20 sum 1 back 1 where 1 test_done 1
	include "regs.inc"
	cblock	0x20
	src:20, dst:20
	endc
	cblock	0x70
	v, t, sum, back, where, test_done
	endc

	org	0
	movlw	src		; src[i] = i * 5 + 1
	movwf	FSR
	movlw	1
	movwf	v
setup:	movf	v,w
	movwf	INDF
	movlw	5
	addwf	v,f
	incf	FSR,f
	movlw	src+20
	xorwf	FSR,w
	btfss	STATUS,Z
	goto	setup
	clrf	sum		; sum += src[i]; dst[i] = src[i]
	movlw	src
	movwf	FSR
copy:	movf	INDF,w
	addwf	sum,f
	movwf	t
	movlw	dst-src
	addwf	FSR,f
	movf	t,w
	movwf	INDF
	movlw	src-dst+1
	addwf	FSR,f
	movlw	src+20
	xorwf	FSR,w
	btfss	STATUS,Z
	goto	copy
	clrf	back		; back ^= dst[i], from dst[19] down
	movlw	dst+20
	movwf	FSR
down:	decf	FSR,f
	movf	INDF,w
	xorwf	back,f
	movlw	dst
	xorwf	FSR,w
	btfss	STATUS,Z
	goto	down
	movlw	src-1		; where: the first src[i] == 36, or 20
	movwf	FSR
find:	incf	FSR,f
	movlw	src+20
	xorwf	FSR,w
	btfsc	STATUS,Z
	goto	found
	movlw	36
	xorwf	INDF,w
	btfss	STATUS,Z
	goto	find
found:	movlw	256-src
	addwf	FSR,w
	movwf	where
	movlw	1
	movwf	test_done
	goto	$
	end
