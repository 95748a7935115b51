#!/usr/bin/env python3
"""Contact sheets of the game's screenshots for docs/, with the standard library only.

  picture-sheet.py row OUT IN[:x,y,w,h] ...    the pictures (or their crops) side by side
  picture-sheet.py column OUT IN[:x,y,w,h] ... the pictures (or their crops) one under another

Pictures are 8-bit RGB or RGBA PNGs, as `trayfall --screenshot` writes them; a light gap of 8
pixels separates them.
"""
import struct
import sys
import zlib

def read(path):
    data=open(path,'rb').read()
    assert data[:8]==b'\x89PNG\r\n\x1a\n'
    pos=8; idat=b''; w=h=0; ct=0
    while pos<len(data):
        n,=struct.unpack('>I',data[pos:pos+4]); t=data[pos+4:pos+8]; c=data[pos+8:pos+8+n]; pos+=12+n
        if t==b'IHDR': w,h,bd,ct=struct.unpack('>IIBB',c[:10])
        elif t==b'IDAT': idat+=c
    bpp={2:3,6:4}[ct]
    raw=zlib.decompress(idat); stride=w*bpp
    out=bytearray(); prev=bytearray(stride); i=0
    for y in range(h):
        f=raw[i]; i+=1; line=bytearray(raw[i:i+stride]); i+=stride
        for x in range(stride):
            a=line[x-bpp] if x>=bpp else 0; b=prev[x]; c=prev[x-bpp] if x>=bpp else 0
            if f==1: line[x]=(line[x]+a)&255
            elif f==2: line[x]=(line[x]+b)&255
            elif f==3: line[x]=(line[x]+((a+b)>>1))&255
            elif f==4:
                p=a+b-c; pa=abs(p-a); pb=abs(p-b); pc=abs(p-c)
                pr=a if pa<=pb and pa<=pc else (b if pb<=pc else c)
                line[x]=(line[x]+pr)&255
        prev=line
        if bpp==4: out+=line
        else:
            for x in range(w): out+=line[x*3:x*3+3]+b'\xff'
    return w,h,out
def write(path,w,h,px):
    raw=b''.join(b'\x00'+bytes(px[y*w*4:(y+1)*w*4]) for y in range(h))
    def chunk(t,c): return struct.pack('>I',len(c))+t+c+struct.pack('>I',zlib.crc32(t+c)&0xffffffff)
    open(path,'wb').write(b'\x89PNG\r\n\x1a\n'+chunk(b'IHDR',struct.pack('>IIBBBBB',w,h,8,6,0,0,0))+chunk(b'IDAT',zlib.compress(raw,9))+chunk(b'IEND',b''))
def crop(img,x,y,cw,ch):
    w,h,px=img; out=bytearray()
    for yy in range(y,y+ch): out+=px[(yy*w+x)*4:(yy*w+x+cw)*4]
    return cw,ch,out
def blank(w,h,c=(255,255,255,255)): return w,h,bytearray(bytes(c)*(w*h))
def paste(dst,src,x,y):
    dw,dh,dp=dst; sw,sh,sp=src
    for yy in range(sh):
        if 0<=y+yy<dh: dp[((y+yy)*dw+x)*4:((y+yy)*dw+x+sw)*4]=sp[yy*sw*4:(yy+1)*sw*4]


def load(arg):
    path, _, box = arg.partition(':')
    img = read(path)
    if box:
        img = crop(img, *map(int, box.split(',')))
    return img


def main(argv):
    if len(argv) < 4 or argv[1] not in ('row', 'column'):
        sys.exit(__doc__)
    pictures = [load(a) for a in argv[3:]]
    gap = 8
    if argv[1] == 'row':
        w = sum(p[0] for p in pictures) + gap * (len(pictures) - 1)
        h = max(p[1] for p in pictures)
    else:
        w = max(p[0] for p in pictures)
        h = sum(p[1] for p in pictures) + gap * (len(pictures) - 1)
    sheet = blank(w, h, (236, 236, 240, 255))
    at = 0
    for p in pictures:
        if argv[1] == 'row':
            paste(sheet, p, at, 0)
            at += p[0] + gap
        else:
            paste(sheet, p, 0, at)
            at += p[1] + gap
    write(argv[2], *sheet)


if __name__ == '__main__':
    main(sys.argv)
