; ringbuf.c by hand: a ring buffer, sensor records and a string copied
; from a table (gpasm syntax). The functions called once are written in
; line; update stays a subroutine (two calls).
; globals: rxhead 1 rxtail 1 test_done 1 checksum 2 sensors 28 line 24 rxbuf 32
	include "regs.inc"
	cblock	0x20
	sensors:28		; 4 x { id, value:2, total:4 }
	line:24
	endc
	cblock	0x70
	rxhead, rxtail, test_done, checksum:2
	i, i7, c3, cnt, next, w1:2, vl, vh, sg, n
	endc
rxbuf	equ	0xA0		; bank 1, reached through FSR only

	org	0
	clrf	rxhead
	clrf	rxtail
	clrf	checksum
	clrf	checksum+1
	movlw	sensors		; the totals start at 0
	movwf	FSR
clear:	clrf	INDF
	incf	FSR,f
	movlw	sensors+28
	xorwf	FSR,w
	btfss	STATUS,Z
	goto	clear

	movlw	20		; rx_put(i * 3) for i < 20
	movwf	cnt
	clrf	c3
put:	incf	rxhead,w
	andlw	31
	movwf	next
	xorwf	rxtail,w
	btfsc	STATUS,Z
	goto	full
	movf	rxhead,w
	addlw	rxbuf
	movwf	FSR
	movf	c3,w
	movwf	INDF
	movf	next,w
	movwf	rxhead
full:	movlw	3
	addwf	c3,f
	decfsz	cnt,f
	goto	put

get:	movf	rxhead,w	; checksum += rx_get() until it is empty
	xorwf	rxtail,w
	btfsc	STATUS,Z
	goto	sens
	movf	rxtail,w
	addlw	rxbuf
	movwf	FSR
	movf	INDF,w
	addwf	checksum,f
	btfsc	STATUS,C
	incf	checksum+1,f
	incf	rxtail,w
	andlw	31
	movwf	rxtail
	goto	get

sens:	clrf	i		; sensors[i]: id = i, update by i*100-50, then i*7
	clrf	i7
	movlw	0xCE
	movwf	w1
	movlw	0xFF
	movwf	w1+1
sloop:	movf	i7,w
	addlw	sensors
	movwf	FSR
	movf	i,w
	movwf	INDF
	incf	FSR,f
	movf	w1,w
	movwf	vl
	movf	w1+1,w
	movwf	vh
	call	update
	movf	i7,w
	addlw	sensors+1
	movwf	FSR
	movf	i7,w
	movwf	vl
	clrf	vh
	call	update
	movlw	7
	addwf	i7,f
	movlw	100
	addwf	w1,f
	btfsc	STATUS,C
	incf	w1+1,f
	incf	i,f
	btfss	i,2
	goto	sloop

	movlw	line		; checksum += copy_name(line, "pressure")
	movwf	FSR
	clrf	n
name:	movf	n,w
	call	pressure
	movwf	INDF
	incf	FSR,f
	incf	n,f
	iorlw	0
	btfss	STATUS,Z
	goto	name
	decf	n,w
	addwf	checksum,f
	btfsc	STATUS,C
	incf	checksum+1,f
	movf	sensors+24,w	; checksum += sensors[3].total + line[2]
	addwf	checksum,f
	movf	sensors+25,w
	btfsc	STATUS,C
	incfsz	sensors+25,w
	addwf	checksum+1,f
	movf	line+2,w
	addwf	checksum,f
	btfsc	STATUS,C
	incf	checksum+1,f
	movlw	1
	movwf	test_done
	goto	$

; FSR at a record's value: value = v, total += v (v in vl, vh, signed)
update:	movf	vl,w
	movwf	INDF
	incf	FSR,f
	movf	vh,w
	movwf	INDF
	incf	FSR,f
	movf	vl,w
	addwf	INDF,f
	incf	FSR,f
	movf	vh,w
	btfsc	STATUS,C
	incfsz	vh,w
	addwf	INDF,f
	incf	FSR,f
	movlw	0		; the sign byte, twice, with the carry
	btfsc	vh,7
	movlw	0xFF
	movwf	sg
	btfsc	STATUS,C
	incfsz	sg,w
	addwf	INDF,f
	incf	FSR,f
	movf	sg,w
	btfsc	STATUS,C
	incfsz	sg,w
	addwf	INDF,f
	return

pressure:
	addwf	PCL,f
	dt	"pressure", 0
	end
